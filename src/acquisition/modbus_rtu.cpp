#include "acquisition/modbus_rtu.h"

#include <algorithm>
#include <cstring>

#include "acquisition/exception_reply.h"
#include "acquisition/modbus_texts.h"
#include "acquisition/request_body.h"
#include "acquisition/seri_thread.h"
#include "acquisition/word_order.h"

namespace tessarin {

namespace {

uint16_t word(const uint8_t* b, int at) {
    return uint16_t(b[at] << 8 | b[at + 1]);
}

// CRC of bytes 0..size-1 against the low, high pair that follows them. A pair beyond the
// received bytes never matches: those bytes are zeros (or an earlier reply), and the CRC of
// a whole good frame followed by zeros is 0, so a one-register reply to a two-register slot
// would otherwise pass as a good sample of 0.
bool crcMatches(const uint8_t* b, uint64_t size, int count) {
    if (size + 2 > uint64_t(count)) return false;
    const uint16_t crc = Crc16(b, size_t(size));
    return b[size] == (crc & 0xFF) && b[size + 1] == (crc >> 8);
}

}  // namespace

uint16_t RtuRequestCheck(uint8_t slaveId, uint8_t function, uint32_t offset, uint32_t quantity) {
    const auto body = RequestBody(slaveId, function, offset, quantity);
    return Crc16(body.data(), body.size());
}

std::array<uint8_t, 8> BuildRtuRequest(const DeviceStr_& slot) {
    const auto body = RequestBody(slot.slaveId, slot.functionCode, slot.offset, slot.quantity);
    std::array<uint8_t, 8> frame{};
    std::copy(body.begin(), body.end(), frame.begin());
    frame[6] = uint8_t(slot.requestCheck);
    frame[7] = uint8_t(slot.requestCheck >> 8);
    return frame;
}

ReplyResult ParseRtuReply(ReplyContext& context, int count) {
    DeviceStr_& slot = context.slot;
    uint8_t* b = context.buffer;
    ReplyResult result;
    result.ioType = slot.ioType;
    slot.writeAcknowledged.store(false, std::memory_order_relaxed);

    if (count < 0) count = 0;
    if (count > kReceiveBufferSize) count = kReceiveBufferSize;

    // A register write over a line that echoes expects its request twice: the line's copy,
    // then the slave's. The first copy alone, or anything in place of the second, is no
    // acknowledgement.
    const bool write = slot.ioType == kRegisterWrite;
    const bool echoLine = write && slot.replyLength == 2 * 8;
    if (echoLine && count == 8) count = 0;
    if (echoLine && count == 16) {
        const auto request = BuildRtuRequest(slot);
        if (std::memcmp(b, request.data(), request.size()) != 0) count = 0;
    }
    // A read answered by its own request alone (a line that hears itself, no slave behind
    // it) has a good check too, and would be a sample of 0: it is no reply.
    if (!write && count == 8 && crcMatches(b, 6, count) && IsRequestEcho(slot, b)) count = 0;
    // Half-duplex adapters hear their own request in front of the reply.
    // A negative reply length (no channel has one) could match a count shorter than the echo.
    // Thirteen bytes are an echo and an exception, unless four registers make the slot's own
    // reply that long and the bytes do not start with the request.
    const bool echoedException = count == 13 && (slot.replyLength != 13 || IsRequestEcho(slot, b));
    if (count >= 8 && (int64_t(count) == int64_t(slot.replyLength) + 8 || echoedException ||
                       (echoLine && count == 16))) {
        std::memmove(b, b + 8, size_t(count - 8));
        count -= 8;
    }

    uint64_t crcSize = 0;
    switch (count) {
        case 5:
            result.status = ExceptionReply(context, crcMatches(b, 3, count),
                                           b[1] == slot.functionCode + 0x80, b[2]);
            return result;
        case 6:
            crcSize = 4;
            break;
        case 8:
            crcSize = 6;
            break;
        case 7:
        case 9:
        case 13:
            // Checked at the positions of the slot's quantity, not of the reply's own length.
            crcSize = 2 * uint64_t(slot.quantity) + 3;
            break;
        default:
            result.status = kReplyBad;
            // The register writer's own time-outs stay silent.
            if (slot.channelName != kWriteChannelName) context.showError(kTimeoutErrorText);
            return result;
    }

    if (!crcMatches(b, crcSize, count)) {
        context.addFailure();
        result.status = kReplyBad;
        context.showError(kChecksumErrorText);
        return result;
    }
    uint64_t value = 0;
    if (count == 6) {
        value = b[3];  // coil states, bit 0 the first coil
    } else if (count == 7) {
        if (IsBitRead(slot.functionCode)) {
            const uint32_t shift = (16u - slot.offset) & 31u;
            value = (uint32_t(word(b, 3)) >> shift) & 0xFFFF;
        } else if (slot.ioType == kS16 || slot.ioType == kU16) {
            value = word(b, 3);
        }
    } else if (count == 8) {
        if (write) {
            // Only this request's own echo acknowledges it: a stale reply or one to another
            // write has a good check too.
            if (!IsRequestEcho(slot, b)) {
                context.addFailure();
                result.status = kReplyBad;
                context.showError(kWriteNotEchoedText);
                return result;
            }
            value = word(b, 3);
            slot.writeAcknowledged.store(true, std::memory_order_release);
        }
    } else if (const int registers = RegistersOf(slot.ioType); count == 2 * registers + 5) {
        uint64_t wire = 0;
        for (int i = 0; i < registers; ++i) wire = wire << 16 | word(b, 3 + 2 * i);
        value = InWordOrder(wire, registers, slot.wordOrder);
    }
    result.status = kReplyGood;
    result.value = value;
    context.successStep();
    return result;
}

}  // namespace tessarin
