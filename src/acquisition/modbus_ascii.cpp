#include "acquisition/modbus_ascii.h"

#include <cstring>

#include "acquisition/exception_reply.h"
#include "acquisition/modbus_texts.h"
#include "acquisition/request_body.h"
#include "acquisition/seri_thread.h"
#include "acquisition/word_order.h"

namespace tessarin {

namespace {

constexpr int kRequestLength = 17;

char hexDigit(unsigned v) {
    return "0123456789ABCDEF"[v & 0xF];
}

uint8_t digitValue(uint8_t c) {
    if (c >= '0' && c <= '9') return uint8_t(c - '0');
    if (c >= 'A' && c <= 'F') return uint8_t(c - 'A' + 10);
    return c;
}

// The byte of the digit pair at (at, at + 1); unconverted characters make a wrong byte,
// which the LRC comparison then refuses.
uint8_t pairByte(const uint8_t* b, int at) {
    return uint8_t(16 * b[at] + b[at + 1]);
}

uint8_t lrcOfPairs(const uint8_t* b, int pairs) {
    uint8_t sum = 0;
    for (int i = 0; i < pairs; ++i) sum = uint8_t(sum + pairByte(b, 1 + 2 * i));
    return uint8_t(-sum);
}

// Whether the six digit pairs of the frame at `b` are those of the slot's request.
bool carriesRequest(const DeviceStr_& slot, const uint8_t* b) {
    uint8_t message[6];
    for (int i = 0; i < 6; ++i) message[i] = pairByte(b, 1 + 2 * i);
    return IsRequestEcho(slot, message);
}

}  // namespace

uint8_t AsciiRequestCheck(uint8_t slaveId, uint8_t function, uint32_t offset, uint32_t quantity) {
    const auto body = RequestBody(slaveId, function, offset, quantity);
    return Lrc(body.data(), body.size());
}

std::array<uint8_t, 17> BuildAsciiRequest(const DeviceStr_& slot) {
    const auto body = RequestBody(slot.slaveId, slot.functionCode, slot.offset, slot.quantity);
    std::array<uint8_t, 17> frame{};
    size_t at = 0;
    auto put = [&](uint8_t byte) {
        frame[at++] = uint8_t(hexDigit(byte >> 4));
        frame[at++] = uint8_t(hexDigit(byte));
    };
    frame[at++] = ':';
    for (uint8_t byte : body) put(byte);
    put(uint8_t(slot.requestCheck));
    frame[at++] = '\r';
    frame[at++] = '\n';
    return frame;
}

ReplyResult ParseAsciiReply(ReplyContext& context, int count) {
    DeviceStr_& slot = context.slot;
    uint8_t* b = context.buffer;
    ReplyResult result;
    result.ioType = slot.ioType;
    slot.writeAcknowledged.store(false, std::memory_order_relaxed);

    if (count < 0) count = 0;
    if (count > kReceiveBufferSize) count = kReceiveBufferSize;

    // A register write over a line that echoes expects its request twice (see the RTU check).
    const bool write = slot.ioType == kRegisterWrite;
    const bool echoLine = write && slot.replyLength == 2 * kRequestLength;
    if (echoLine && count == kRequestLength) count = 0;
    if (echoLine && count == 2 * kRequestLength) {
        const auto request = BuildAsciiRequest(slot);
        if (std::memcmp(b, request.data(), request.size()) != 0) count = 0;
    }

    // Upper-case digits only; everything else stays and spoils the LRC.
    for (int i = 1; i <= count - 3; ++i) b[i] = digitValue(b[i]);

    // Half-duplex adapters hear their own request in front of the reply.
    // A negative reply length (no channel has one) could match a count shorter than the echo.
    if (count >= kRequestLength && (int64_t(count) == int64_t(slot.replyLength) + kRequestLength ||
                                    count == 28 || count == 34)) {
        std::memmove(b, b + kRequestLength, size_t(count - kRequestLength));
        count -= kRequestLength;
    }

    const uint8_t lrc = lrcOfPairs(b, count >= 5 ? (count - 1) / 2 - 2 : 0);
    // A read answered by its own request alone is no reply (see the RTU check).
    if (!write && count == kRequestLength && lrc == pairByte(b, count - 4) &&
        carriesRequest(slot, b))
        count = 0;
    auto word = [&](int at) { return uint32_t(pairByte(b, at)) << 8 | pairByte(b, at + 2); };

    switch (count) {
        case 11:
            // Only the low digit of the function byte is compared, and the low digit of the
            // code is the code.
            result.status =
                ExceptionReply(context, lrc == pairByte(b, 7), slot.functionCode == b[4], b[6]);
            break;
        case 13:
        case 15:
        case 17:
        case 19:
        case 27: {
            if (lrc != pairByte(b, count - 4)) {
                context.addFailure();
                result.status = kReplyBad;
                context.showError(kChecksumErrorText);
                break;
            }
            uint64_t value = 0;
            if (count == 13) {
                value = pairByte(b, 7);
            } else if (count == 15) {
                if (slot.ioType == kS16 || slot.ioType == kU16) value = word(7);
            } else if (count == 17) {
                if (write) {
                    if (!carriesRequest(slot, b)) {
                        context.addFailure();
                        result.status = kReplyBad;
                        context.showError(kWriteNotEchoedText);
                        break;
                    }
                    value = word(7);
                    slot.writeAcknowledged.store(true, std::memory_order_release);
                }
            } else if (const int registers = RegistersOf(slot.ioType);
                       count == 4 * registers + 11) {
                uint64_t wire = 0;
                for (int i = 0; i < registers; ++i) wire = wire << 16 | word(7 + 4 * i);
                value = InWordOrder(wire, registers, slot.wordOrder);
            }
            result.status = kReplyGood;
            result.value = value;
            context.successStep();
            break;
        }
        default:
            result.status = kReplyBad;
            context.showError(kTimeoutErrorText);
            break;
    }
    return result;
}

}  // namespace tessarin
