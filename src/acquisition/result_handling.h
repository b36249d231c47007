#pragma once
#include <string>

#include "acquisition/reply_result.h"

namespace tessarin {

class TSeriThread;

// Delivers a good sample — chart series, then the channel list's "Value", then the data log —
// or records a failure in the error log with `errorText`, the text the reply check produced
// (an exception code without a text of its own leaves it empty: the line then holds the
// channel name and " : "). Returns 1 when delivered or a register write, 0 when an error
// line was written. The register writer's read-back is handed to the slot's `readBack`
// instead, and nothing is logged. Each result is counted in the slot's `replies`, with
// `replyMs`, how long the reply took (-1: not known).
int HandleResult(TSeriThread& thread, int deviceIndex, int slot, double sampleTime,
                 const ReplyResult& result, const std::string& errorText, int32_t replyMs = -1);

}  // namespace tessarin
