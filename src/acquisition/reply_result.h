#pragma once
#include <cstdint>

namespace tessarin {

// Stored numbers: the register write took 5 before the 64-bit types came.
enum IoType : uint8_t {
    kS16 = 0,
    kU16 = 1,
    kL32 = 2,
    kUL32 = 3,
    kF32 = 4,
    kRegisterWrite = 5,
    kS64 = 6,
    kU64 = 7,
    kF64 = 8,
};

// Registers a value of the type spans: 4 for the 64-bit types, 2 for the 32-bit ones, else 1.
constexpr int RegistersOf(int ioType) {
    if (ioType == kS64 || ioType == kU64 || ioType == kF64) return 4;
    if (ioType == kL32 || ioType == kUL32 || ioType == kF32) return 2;
    return 1;
}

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
    uint64_t value = 0;  // in the slot's word order already
    int32_t ioType = 0;
    int32_t status = kReplyBad;
};

}  // namespace tessarin
