#include "acquisition/modbus_tcp.h"

#include <cstring>

#include "acquisition/checksums.h"
#include "acquisition/request_body.h"

namespace tessarin {

namespace {

constexpr int kMaxMbapLength = 254;  // unit id and the longest PDU

int frameLength(const uint8_t* b) {
    return kMbapHeaderSize - 1 + (b[4] << 8 | b[5]);
}

// Only a frame of exactly its kind's length: one longer or shorter, turned into an RTU frame,
// would carry its checksum where the RTU reply check reads data, and pass as a good 0.
bool isAnswer(const MbapExpected& e, const uint8_t* b, int length) {
    if ((b[0] << 8 | b[1]) != e.transaction || b[6] != e.unit) return false;
    const int unitAndPdu = length - (kMbapHeaderSize - 1);
    const uint8_t function = b[7];
    if (function == (e.function | 0x80)) return unitAndPdu == 3;  // unit, function, code
    if (function != e.function) return false;
    if (e.write) return unitAndPdu == 6;  // the request's echo
    return unitAndPdu == e.rtuReplyLength - 2 && b[8] == e.rtuReplyLength - 5;
}

}  // namespace

std::array<uint8_t, kMbapRequestSize> BuildMbapRequest(const DeviceStr_& slot,
                                                       uint16_t transaction) {
    const auto body = RequestBody(slot.slaveId, slot.functionCode, slot.offset, slot.quantity);
    std::array<uint8_t, kMbapRequestSize> frame{
        uint8_t(transaction >> 8), uint8_t(transaction), 0, 0, 0, uint8_t(body.size())};
    std::memcpy(frame.data() + 6, body.data(), body.size());
    return frame;
}

int SiftMbapFrames(const MbapExpected& e, uint8_t* b, int count, bool& answer) {
    answer = false;
    int start = 0;
    while (count - start >= kMbapHeaderSize) {
        const uint8_t* f = b + start;
        const int payload = f[4] << 8 | f[5];
        if (f[2] != 0 || f[3] != 0 || payload < 2 || payload > kMaxMbapLength) {
            start = count;  // out of step with the stream: nothing in it can be trusted
            break;
        }
        const int length = frameLength(f);
        if (count - start < length) break;
        if (isAnswer(e, f, length)) {
            answer = true;
            break;
        }
        start += length;
    }
    if (start > 0) {
        std::memmove(b, b + start, size_t(count - start));
        std::memset(b + count - start, 0, size_t(start));
    }
    return count - start;
}

int MbapAnswerToRtu(uint8_t* b, int count) {
    const int pduAndUnit = frameLength(b) - (kMbapHeaderSize - 1);
    std::memmove(b, b + kMbapHeaderSize - 1, size_t(pduAndUnit));
    const uint16_t crc = Crc16(b, size_t(pduAndUnit));
    b[pduAndUnit] = uint8_t(crc & 0xFF);
    b[pduAndUnit + 1] = uint8_t(crc >> 8);
    const int length = pduAndUnit + 2;
    if (count > length) std::memset(b + length, 0, size_t(count - length));
    return length;
}

}  // namespace tessarin
