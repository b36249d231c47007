#pragma once
// Shared by the reply fuzzers: the first bytes choose the slot, the rest is the reply, copied
// into a receive buffer of the real size, as the polling loop hands it over.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "acquisition/reply_context.h"
#include "acquisition/reply_result.h"
#include "acquisition/seri_thread.h"

namespace tessarin::fuzz {

constexpr size_t kSlotBytes = 8;

template <typename Parse>
int RunReply(const uint8_t* data, size_t size, Parse parse) {
    if (size < kSlotBytes) return 0;
    DeviceStr_ slot;
    slot.slaveId = 1;
    slot.functionCode = data[0];
    slot.ioType = data[1];
    // Mostly the quantities channels have, sometimes anything.
    slot.quantity = data[2] & 0x80 ? uint32_t(data[2]) << 24 | uint32_t(data[3]) << 8 : data[2] & 7;
    slot.offset = data[4];
    slot.replyLength = int8_t(data[5]);
    slot.channelName = data[6] & 1 ? "WRITE" : "Temp";
    const bool acknowledgedBefore = data[7] & 1;
    slot.wordOrder = uint8_t(data[7] >> 1);
    slot.writeAcknowledged = acknowledgedBefore;
    data += kSlotBytes;
    size -= kSlotBytes;
    if (size > size_t(kReceiveBufferSize)) size = kReceiveBufferSize;

    static std::array<uint8_t, kReceiveBufferSize> buffer;
    buffer.fill(0);
    if (size > 0) std::memcpy(buffer.data(), data, size);
    std::atomic<int32_t> balance{0};
    MessagePanel panel;
    NullViews views;
    ReplyContext context{buffer.data(), slot, balance, panel, views};
    const ReplyResult r = parse(context, int(size));
    if (r.status < kReplyGood || r.status > kReplyExceptionChecksum) __builtin_trap();
    // Only a good reply may set the acknowledgement.
    if (!acknowledgedBefore && slot.writeAcknowledged && r.status != kReplyGood) __builtin_trap();
    return 0;
}

}  // namespace tessarin::fuzz
