// Any bytes from a Modbus TCP node, arriving in pieces of any size, to a request of a channel
// as the wizard fills one (or of the register writer): sifted as each piece arrives, the
// answer turned into its RTU frame and judged by the RTU reply check, as the polling loop
// does. What is kept is always the end of what came and never grows; the answer taken
// carries the request's transaction id, unit and function; and only a frame that is exactly
// the slot's reply, or the write's echo, makes a good sample.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "acquisition/checksums.h"
#include "acquisition/modbus_rtu.h"
#include "acquisition/modbus_tcp.h"
#include "acquisition/modbus_texts.h"
#include "acquisition/reply_context.h"
#include "acquisition/request_body.h"
#include "acquisition/seri_thread.h"

namespace {

using namespace tessarin;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// Bytes [from, to) are zeros; `to` is where the bytes received end, plus a margin that
// catches a write past them.
bool zeroes(const uint8_t* b, int from, int to) {
    for (int i = from; i < std::min(to + 16, kReceiveBufferSize); ++i)
        if (b[i] != 0) return false;
    return true;
}

// Slave, function, type, offset and transaction id from the first bytes.
constexpr size_t kSlotBytes = 6;
constexpr uint8_t kFunctions[] = {1, 2, 3, 4, 6};

void fillSlot(DeviceStr_& s, const uint8_t* d) {
    s.slaveId = d[0];
    s.functionCode = kFunctions[d[1] % sizeof kFunctions];
    s.offset = d[2];
    if (s.functionCode == 6) {
        s.ioType = kRegisterWrite;
        s.quantity = uint32_t(d[3]) << 8 | d[2];  // the value to write
        s.replyLength = 8;
        s.channelName = kWriteChannelName;
    } else {
        s.ioType = uint8_t(d[3] % 9 == kRegisterWrite ? kS16 : d[3] % 9);
        s.wordOrder = uint8_t(d[3] >> 4);
        s.quantity = uint32_t(RegistersOf(s.ioType));
        s.replyLength = IsBitRead(s.functionCode) ? 6 : 5 + 2 * int(s.quantity);
        s.channelName = "Temp";
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kSlotBytes) return 0;
    DeviceStr_ slot;
    fillSlot(slot, data);
    const uint16_t transaction = uint16_t(data[4] << 8 | data[5]);
    const MbapExpected expected{transaction, slot.slaveId, slot.functionCode,
                                slot.ioType == kRegisterWrite, slot.replyLength};
    data += kSlotBytes;
    size -= kSlotBytes;

    static std::array<uint8_t, kReceiveBufferSize> buffer;
    buffer.fill(0);
    uint8_t* b = buffer.data();
    std::vector<uint8_t> stream;  // everything the reads returned
    int have = 0;
    // Each piece: its length byte, then its bytes; a read returns no more than fits.
    size_t at = 0;
    bool answer = false;
    while (at < size && have < kReceiveBufferSize && !answer) {
        size_t piece = data[at++];
        piece = std::min(piece, size - at);
        piece = std::min(piece, size_t(kReceiveBufferSize - have));
        std::memcpy(b + have, data + at, piece);
        stream.insert(stream.end(), data + at, data + at + piece);
        at += piece;
        const int before = have + int(piece);

        have = SiftMbapFrames(expected, b, before, answer);
        check(have >= 0 && have <= before);
        check(have == 0 ||
              std::memcmp(b, stream.data() + stream.size() - size_t(have), size_t(have)) == 0);
        check(zeroes(b, have, before));
        if (!answer) {
            // Only the start of a frame still coming is kept, and sifting it again keeps it.
            if (have >= kMbapHeaderSize) check(have < kMbapHeaderSize - 1 + (b[4] << 8 | b[5]));
            bool again = false;
            check(SiftMbapFrames(expected, b, have, again) == have && !again);
        }
    }
    if (!answer) return 0;

    // The answer starts the buffer, whole: the request's transaction id, unit and function.
    const int payload = b[4] << 8 | b[5];
    const int frame = kMbapHeaderSize - 1 + payload;
    check(frame <= have && payload >= 2);
    check((b[0] << 8 | b[1]) == transaction && b[2] == 0 && b[3] == 0);
    check(b[6] == slot.slaveId);
    const bool exception = b[7] == (slot.functionCode | 0x80);
    check(b[7] == slot.functionCode || exception);
    std::vector<uint8_t> unitAndPdu(b + kMbapHeaderSize - 1, b + frame);

    const int rtu = MbapAnswerToRtu(b, have);
    check(rtu == payload + 2 && rtu <= have);
    check(std::memcmp(b, unitAndPdu.data(), unitAndPdu.size()) == 0);
    const uint16_t crc = Crc16(b, size_t(payload));
    check(b[payload] == (crc & 0xFF) && b[payload + 1] == crc >> 8);
    check(zeroes(b, rtu, have));

    std::atomic<int32_t> balance{0};
    MessagePanel panel;
    NullViews views;
    ReplyContext context{b, slot, balance, panel, views};
    const ReplyResult r = ParseRtuReply(context, rtu);
    check(r.status >= kReplyGood && r.status <= kReplyExceptionChecksum);
    if (r.status == kReplyGood) {
        check(!exception && rtu == slot.replyLength);
        if (slot.ioType == kRegisterWrite) {
            check(IsRequestEcho(slot, unitAndPdu.data()) && slot.writeAcknowledged.load());
        } else {
            check(unitAndPdu[2] == slot.replyLength - 5);
        }
    }
    return 0;
}
