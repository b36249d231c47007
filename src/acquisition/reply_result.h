#pragma once
#include <cstdint>

namespace tessarin {

enum IoType : uint8_t { kS16 = 0, kU16 = 1, kL32 = 2, kUL32 = 3, kF32 = 4, kRegisterWrite = 5 };

// Reply statuses: 0 good, 1 checksum error or no usable reply, 2 exception with the expected
// function, 3 exception length but another function byte, 4 exception length, bad checksum.
enum ReplyStatus : int32_t {
    kReplyGood = 0,
    kReplyBad = 1,
    kReplyException = 2,
    kReplyOtherFunction = 3,
    kReplyExceptionChecksum = 4
};

struct ReplyResult {
    uint32_t value = 0;
    int32_t ioType = 0;
    int32_t status = kReplyBad;
};

}  // namespace tessarin
