/*
 * Compares received bytes with the request just sent, to find where its reply starts, whether it
 * is whole and how long it is. Reads and writes differ: a read's whole echo is skipped before its
 * reply is judged, while a write's echo counts as the reply. Partial data is accepted as long as
 * nothing that has arrived contradicts it, so the functions can run again as the buffer grows.
 * Only the search for stray exceptions verifies a checksum; the others go by slave, function, byte
 * count and length.
 */
#include "acquisition/reply_match.h"

#include <algorithm>
#include <cstring>

#include "acquisition/checksums.h"
#include "acquisition/reply_result.h"
#include "acquisition/seri_thread.h"

namespace tessarin {

namespace {

// RTU: slave, function, code and two CRC bytes. ASCII: ':', four digit pairs (slave, function,
// code, LRC), CR and LF, so 1 + 8 + 2 = 11.
constexpr int kRtuExceptionLength = 5;
constexpr int kAsciiExceptionLength = 11;

int hexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The byte at frame position `index` (slave 0, function 1, count 2), or -1 when it has not
// arrived or is not a digit pair.
int frameByte(const ExpectedReply& e, const uint8_t* c, int len, int index) {
    if (!e.ascii) return index < len ? c[index] : -1;
    // Pairs follow the ':', so index 2 is read from positions 5 and 6.
    const int at = 1 + 2 * index;
    if (at + 1 >= len) return -1;
    const int high = hexValue(c[at]), low = hexValue(c[at + 1]);
    // Negative results equal no byte value, so a comparison with an expected byte fails.
    return high < 0 || low < 0 ? -2 : high * 16 + low;
}

bool arrived(const ExpectedReply& e, int len, int index) {
    return e.ascii ? 1 + 2 * index + 1 < len : index < len;
}

bool startsWithEcho(const ExpectedReply& e, const uint8_t* c, int len) {
    // Compares only the bytes both sides have: a partial echo matches, and so does a whole one
    // with more data behind it.
    return std::memcmp(c, e.request, size_t(std::min(len, e.requestSize))) == 0;
}

// Whether the `len` bytes at `c` can be the start of the reply, as far as they go.
bool couldBeReply(const ExpectedReply& e, const uint8_t* c, int len) {
    if (e.ascii && c[0] != ':') return false;
    if (arrived(e, len, 0) && frameByte(e, c, len, 0) != e.slaveId) return false;
    if (!arrived(e, len, 1)) return true;
    const int function = frameByte(e, c, len, 1);
    // Accepted before the byte count is looked at, since an exception carries its code in that
    // place.
    if (function == (e.function | 0x80)) return true;
    if (function != e.function) return false;
    if (e.write || !arrived(e, len, 2)) return true;
    // Takes the framing off the whole length: two registers make 9 bytes in RTU, 9 - 5 = 4, or 19
    // characters in ASCII, (19 - 11) / 2 = 4.
    const int expectedCount = e.ascii ? (e.replyLength - 11) / 2 : e.replyLength - 5;
    return frameByte(e, c, len, 2) == expectedCount;
}

bool isException(const ExpectedReply& e, const uint8_t* c, int len) {
    return arrived(e, len, 1) && frameByte(e, c, len, 1) == (e.function | 0x80);
}

// Where the reply starts: behind a whole echo of a read, else at 0.
int replyStart(const ExpectedReply& e, const uint8_t* b, int count) {
    return !e.write && count >= e.requestSize && startsWithEcho(e, b, e.requestSize) ? e.requestSize
                                                                                     : 0;
}

}  // namespace

// The frame is kept by pointer, not copied, so it must outlive this object.
ExpectedReply::ExpectedReply(int protocol, const uint8_t* frame, int frameSize,
                             const DeviceStr_& slot)
    : ascii(protocol == kProtocolAscii),
      request(frame),
      requestSize(frameSize),
      slaveId(slot.slaveId),
      function(slot.functionCode),
      write(slot.ioType == kRegisterWrite),
      replyLength(slot.replyLength) {}

ExpectedReply::ExpectedReply(int protocol, const uint8_t* frame, int frameSize, uint8_t slave,
                             uint8_t functionCode, bool isWrite, int length)
    : ascii(protocol == kProtocolAscii),
      request(frame),
      requestSize(frameSize),
      slaveId(slave),
      function(functionCode),
      write(isWrite),
      replyLength(length) {}

int DropForeignBytes(const ExpectedReply& e, uint8_t* b, int count) {
    const int base = replyStart(e, b, count);
    int k = base;
    while (k < count) {
        // At least one byte remains here, which couldBeReply needs to look at c[0].
        const int len = count - k;
        if ((base == 0 && startsWithEcho(e, b + k, len)) || couldBeReply(e, b + k, len)) break;
        ++k;
    }
    if (k == base) return count;
    // With base 0, count 10 and k 3, seven bytes move to the front, the last three are zeroed and
    // 7 is returned. If nothing fits, k reaches count and only the echo, if there is one, stays.
    std::memmove(b + base, b + k, size_t(count - k));
    std::memset(b + count - (k - base), 0, size_t(k - base));
    return count - (k - base);
}

bool ReplyComplete(const ExpectedReply& e, const uint8_t* b, int count) {
    // Part of the echo of a read is no reply, however long it is.
    if (!e.write && count < e.requestSize && startsWithEcho(e, b, count)) return false;
    const int start = replyStart(e, b, count);
    const uint8_t* c = b + start;
    const int len = count - start;
    if (len <= 0) return false;
    // An exception is usually shorter than the reply asked for; waiting for replyLength would miss
    // it.
    if (isException(e, c, len))
        return len >= (e.ascii ? kAsciiExceptionLength : kRtuExceptionLength);
    return len >= e.replyLength;
}

int ReplyLength(const ExpectedReply& e, const uint8_t* b, int count) {
    const int start = replyStart(e, b, count);
    const int own = isException(e, b + start, count - start)
                        ? (e.ascii ? kAsciiExceptionLength : kRtuExceptionLength)
                        : e.replyLength;
    // An 8-byte echo and a 9-byte reply give 17, even when 20 bytes have come in.
    return std::min(count, start + own);
}

bool IsExceptionReply(const ExpectedReply& e, const uint8_t* b, int count) {
    const int start = replyStart(e, b, count);
    return isException(e, b + start, count - start);
}

int FindReplyStart(const ExpectedReply& e, const uint8_t* b, int count) {
    // Enough of the frame to tell it from noise: slave, function and byte count.
    const int least = e.write ? 2 : 3;
    for (int k = 0; k < count; ++k) {
        const int len = count - k;
        // Later positions leave fewer bytes still, so the search can stop here.
        if (!arrived(e, len, least - 1)) return -1;
        if (startsWithEcho(e, b + k, len)) continue;
        if (couldBeReply(e, b + k, len)) return k;
    }
    return -1;
}

int StrayExceptionLength(const ExpectedReply& e) {
    return e.ascii ? kAsciiExceptionLength : kRtuExceptionLength;
}

int FindStrayException(const ExpectedReply& e, const uint8_t* b, int count) {
    const int length = StrayExceptionLength(e);
    // The bound keeps a whole exception frame in reach, so the fixed indexes below stay inside the
    // data.
    for (int k = 0; k + length <= count; ++k) {
        const uint8_t* c = b + k;
        // Every reply passes here: most bytes are turned away on sight.
        if (!e.ascii && (c[0] != e.slaveId || !(c[1] & 0x80))) continue;
        if (e.ascii && (c[0] != ':' || c[9] != '\r' || c[10] != '\n')) continue;
        int frame[4];
        bool digits = true;
        for (int i = 0; i < 4; ++i) digits = digits && (frame[i] = frameByte(e, c, length, i)) >= 0;
        if (!digits || frame[0] != e.slaveId || !(frame[1] & 0x80)) continue;
        // Exceptions to the request's own function are left to IsExceptionReply.
        if (frame[1] == e.function || frame[1] == (e.function | 0x80)) continue;
        if (e.ascii) {
            const uint8_t pairs[3] = {uint8_t(frame[0]), uint8_t(frame[1]), uint8_t(frame[2])};
            if (Lrc(pairs, 3) == frame[3]) return k;
        } else {
            const uint16_t crc = Crc16(c, 3);
            // The CRC travels low byte first.
            if (c[3] == (crc & 0xFF) && c[4] == (crc >> 8)) return k;
        }
    }
    return -1;
}

}  // namespace tessarin
