// Any bytes on the line, judged against a request of any slave, function, reply length and
// framing: only bytes in front are dropped, and a complete reply stays complete once more
// bytes follow it.
#include <array>
#include <cstring>

#include "acquisition/modbus_ascii.h"
#include "acquisition/modbus_rtu.h"
#include "acquisition/reply_match.h"
#include "acquisition/seri_thread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tessarin;
    constexpr size_t kSlotBytes = 5;
    if (size < kSlotBytes) return 0;
    DeviceStr_ slot;
    slot.slaveId = data[0];
    slot.functionCode = data[1];
    slot.ioType = data[2] % 9;
    slot.quantity = 1 + (data[2] >> 6);
    slot.replyLength = int8_t(data[3]);
    const int protocol = data[4] & 1;
    data += kSlotBytes;
    size -= kSlotBytes;
    if (size > size_t(kReceiveBufferSize)) size = kReceiveBufferSize;

    const auto rtu = BuildRtuRequest(slot);
    const auto ascii = BuildAsciiRequest(slot);
    const ExpectedReply expected(protocol, protocol ? ascii.data() : rtu.data(),
                                 protocol ? int(ascii.size()) : int(rtu.size()), slot);
    static std::array<uint8_t, kReceiveBufferSize> buffer;
    buffer.fill(0);
    if (size > 0) std::memcpy(buffer.data(), data, size);
    const int kept = DropForeignBytes(expected, buffer.data(), int(size));
    if (kept < 0 || kept > int(size)) __builtin_trap();
    for (size_t i = size_t(kept); i < size; ++i)
        if (buffer[i] != 0) __builtin_trap();
    // What was kept is the end of what came, behind the echo it may have kept in front.
    auto endsLikeInput = [&](int from) {
        const int tail = kept - from;
        return tail >= 0 &&
               std::memcmp(buffer.data() + from, data + size - size_t(tail), size_t(tail)) == 0;
    };
    if (!endsLikeInput(0) &&
        !(kept >= expected.requestSize &&
          std::memcmp(buffer.data(), data, size_t(expected.requestSize)) == 0 &&
          endsLikeInput(expected.requestSize)))
        __builtin_trap();
    // More bytes behind a complete reply never make it incomplete.
    if (ReplyComplete(expected, buffer.data(), kept) && kept < kReceiveBufferSize) {
        buffer[size_t(kept)] = 0x55;
        if (!ReplyComplete(expected, buffer.data(), kept + 1)) __builtin_trap();
    }
    return 0;
}
