#pragma once
#include <cstdint>

#include "acquisition/reply_context.h"

namespace tessarin {

// A reply of exception length counts as a failure in every case. Returns its status and shows
// its text: a bad check, the slave's exception for the expected function, or another function.
int32_t ExceptionReply(ReplyContext& context, bool checkGood, bool expectedFunction, int code);

}  // namespace tessarin
