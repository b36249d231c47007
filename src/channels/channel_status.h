#pragma once
#include <cstdint>

#include "acquisition/reply_counts.h"

namespace tessarin {

class TSeriThread;
enum class LineState;

// What the channel list's "State" column says of a channel.
enum class ChannelState { kStopped, kRunning, kConnecting, kDeviceMissing, kFailing };

// "stopped", "running", "connecting", "device missing", "failing".
const char* ChannelStateText(ChannelState state);

// A stopped channel is stopped whatever its line does; a running one shows its line's
// trouble first, then whether its latest request failed.
ChannelState ChannelStateOf(bool active, LineState line, ReplyOutcome latest);

// A channel's state and its reply counts since it was started.
struct ChannelStatus {
    ChannelState state = ChannelState::kStopped;
    uint32_t good = 0, timeOuts = 0, errors = 0;
    int32_t lastReplyMs = -1;  // -1: no reply yet
    bool operator==(const ChannelStatus&) const = default;
};

// Read while the polling thread runs: each number is one the thread had written.
ChannelStatus ReadChannelStatus(const TSeriThread& thread, int slot);

}  // namespace tessarin
