/*
 * Turns a byte stream into Modbus requests and builds the frames that answer them. Bytes pile up
 * in one buffer through push, and next hands over to the reader of the chosen framing, which cuts
 * out one good frame and erases it together with the junk before it. Because a push can complete
 * several frames, next has to be called until it yields nothing. The building side puts the slave
 * id ahead of the PDU and adds the same checksums the readers verify, and corruptChecksum then
 * spoils such a finished frame.
 */
#include "sim/sim_protocol.h"

#include <algorithm>

#include "acquisition/checksums.h"

namespace tessarin {

namespace {

// Beyond this, unframed bytes are garbage: the longest RTU request is 9 + 255 bytes, the
// longest ASCII one 1 + 2 x 256 + 2 characters.
constexpr size_t kMaxRtuBuffer = 512;
constexpr size_t kMaxAsciiFrame = 1 + 2 * 256 + 2;

// Length of an RTU request starting at p, or 0 while too few bytes show it.
size_t rtuRequestLength(const uint8_t* p, size_t available) {
    // The function code, which decides the length, is the second byte.
    if (available < 2) return 0;
    switch (p[1]) {
        case 7:   // read exception status
        case 11:  // comm event counter
        case 12:  // comm event log
        case 17:  // report server id
            return 4;
        case 15:  // write multiple coils
        case 16:  // write multiple registers
            // The byte count at offset 6 covers the data alone; the 9 others are slave id,
            // function, address (2), quantity (2), the count itself and the CRC (2). Writing two
            // registers has a count of 4 and so takes 13 bytes.
            return available < 7 ? 0 : 9 + size_t(p[6]);
        default:
            return 8;
    }
}

bool crcMatches(const uint8_t* p, size_t length) {
    // The CRC travels low byte first. The length must be at least 2 or the subtraction wraps;
    // rtuRequestLength gives 4 or more once it knows the length.
    uint16_t crc = Crc16(p, length - 2);
    return p[length - 2] == (crc & 0xFF) && p[length - 1] == (crc >> 8);
}

int hexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

const char kHex[] = "0123456789ABCDEF";

void appendHex(std::vector<uint8_t>& out, uint8_t byte) {
    out.push_back(uint8_t(kHex[byte >> 4]));
    out.push_back(uint8_t(kHex[byte & 0xF]));
}

// Hex digit pairs to bytes; empty when a character is not a digit or the count is odd.
std::vector<uint8_t> decodeHex(const uint8_t* p, size_t size) {
    if (size % 2 != 0) return {};
    std::vector<uint8_t> out;
    for (size_t i = 0; i < size; i += 2) {
        int hi = hexDigit(p[i]);
        int lo = hexDigit(p[i + 1]);
        if (hi < 0 || lo < 0) return {};
        out.push_back(uint8_t(hi << 4 | lo));
    }
    return out;
}

}  // namespace

void SimFramer::push(const uint8_t* data, size_t size) {
    buffer_.insert(buffer_.end(), data, data + size);
}

std::optional<SimFrame> SimFramer::next() {
    switch (framing_) {
        case SimFraming::Rtu:
            return nextRtu();
        case SimFraming::Ascii:
            return nextAscii();
        case SimFraming::Mbap:
            return nextMbap();
    }
    return std::nullopt;
}

std::optional<SimFrame> SimFramer::nextMbap() {
    constexpr size_t kHeader = 7;
    if (buffer_.size() < kHeader) return std::nullopt;
    const uint8_t* p = buffer_.data();
    // This length counts what follows it, slave id included, so 2 is a slave id with a bare
    // function code and 254 a slave id with the largest PDU of 253 bytes.
    const size_t payload = size_t(p[4]) << 8 | p[5];
    if (p[2] != 0 || p[3] != 0 || payload < 2 || payload > 254) {
        buffer_.clear();
        return std::nullopt;
    }
    // The slave id is the seventh header byte but is already counted in the payload, hence the
    // minus one: a payload of 6 makes a frame of 12 bytes, with the message starting at offset 6.
    const size_t length = kHeader - 1 + payload;
    if (buffer_.size() < length) return std::nullopt;
    SimFrame frame;
    frame.raw.assign(p, p + length);
    frame.message.assign(p + kHeader - 1, p + length);
    frame.transaction = uint16_t(p[0] << 8 | p[1]);
    buffer_.erase(buffer_.begin(), buffer_.begin() + long(length));
    return frame;
}

std::optional<SimFrame> SimFramer::nextRtu() {
    const uint8_t* p = buffer_.data();
    const size_t size = buffer_.size();
    for (size_t start = 0; start + 4 <= size; ++start) {
        size_t length = rtuRequestLength(p + start, size - start);
        // An incomplete candidate is passed over just like a bad CRC, since its apparent length
        // may come from garbage. Its bytes stay buffered, so a genuine frame is found again from
        // the same start once the rest arrives.
        if (length == 0 || start + length > size || !crcMatches(p + start, length)) continue;
        SimFrame frame;
        frame.raw.assign(p + start, p + start + length);
        frame.message.assign(p + start, p + start + length - 2);
        buffer_.erase(buffer_.begin(), buffer_.begin() + long(start + length));
        return frame;
    }
    // The newest bytes are kept, as they may hold the beginning of a frame still arriving.
    if (size > kMaxRtuBuffer) buffer_.erase(buffer_.begin(), buffer_.end() - kMaxRtuBuffer);
    return std::nullopt;
}

std::optional<SimFrame> SimFramer::nextAscii() {
    for (;;) {
        auto colon = std::find(buffer_.begin(), buffer_.end(), uint8_t(':'));
        // With no colon in the buffer, find returns the end and this empties it.
        buffer_.erase(buffer_.begin(), colon);
        if (buffer_.empty()) return std::nullopt;

        auto body = buffer_.begin() + 1;
        auto nextColon = std::find(body, buffer_.end(), uint8_t(':'));
        const uint8_t crlf[] = {'\r', '\n'};
        // Stopping the search at the next colon keeps a truncated frame from borrowing the CR LF
        // of its successor.
        auto end = std::search(body, nextColon, crlf, crlf + 2);
        if (end == nextColon) {
            if (nextColon != buffer_.end()) {  // a new frame began before this one ended
                buffer_.erase(buffer_.begin(), nextColon);
                continue;
            }
            if (buffer_.size() > kMaxAsciiFrame) buffer_.clear();
            return std::nullopt;
        }

        SimFrame frame;
        frame.raw.assign(buffer_.begin(), end + 2);
        std::vector<uint8_t> bytes = decodeHex(buffer_.data() + 1, size_t(end - body));
        // Erasing invalidates the iterators, so the raw bytes and the decoded digits are copied
        // first. It also comes before the checks, so a rejected frame is gone when the loop
        // continues.
        buffer_.erase(buffer_.begin(), end + 2);
        if (bytes.size() < 3) continue;  // slave id, function and LRC at the least
        uint8_t lrc = bytes.back();
        bytes.pop_back();
        if (Lrc(bytes.data(), bytes.size()) != lrc) continue;
        frame.message = std::move(bytes);
        return frame;
    }
}

std::vector<uint8_t> buildFrame(SimFraming framing, uint8_t slave, const std::vector<uint8_t>& pdu,
                                uint16_t transaction) {
    std::vector<uint8_t> message{slave};
    message.insert(message.end(), pdu.begin(), pdu.end());
    std::vector<uint8_t> out;
    if (framing == SimFraming::Mbap) {
        const size_t length = message.size();
        out = {uint8_t(transaction >> 8), uint8_t(transaction), 0, 0,
               uint8_t(length >> 8),      uint8_t(length)};
        out.insert(out.end(), message.begin(), message.end());
        return out;
    }
    if (framing == SimFraming::Rtu) {
        uint16_t crc = Crc16(message.data(), message.size());
        out = message;
        out.push_back(uint8_t(crc & 0xFF));
        out.push_back(uint8_t(crc >> 8));
        return out;
    }
    out.push_back(':');
    for (uint8_t b : message) appendHex(out, b);
    appendHex(out, Lrc(message.data(), message.size()));
    out.push_back('\r');
    out.push_back('\n');
    return out;
}

void corruptChecksum(SimFraming framing, std::vector<uint8_t>& frame) {
    if (framing == SimFraming::Mbap) {
        // Flips the low byte of the transaction id: 0x0001 becomes 0x00FE.
        if (frame.size() >= 2) frame[1] ^= 0xFF;
        return;
    }
    if (framing == SimFraming::Rtu) {
        if (frame.size() >= 2) frame[frame.size() - 1] ^= 0xFF;
        return;
    }
    if (frame.size() < 5) return;
    // The last four characters are the two LRC digits and CR LF. An LRC of "3A" is rewritten as
    // "C5", so the frame remains well-formed hex and fails on the checksum alone.
    auto lrc = decodeHex(frame.data() + frame.size() - 4, 2);
    if (lrc.empty()) return;
    std::vector<uint8_t> digits;
    appendHex(digits, uint8_t(lrc[0] ^ 0xFF));
    std::copy(digits.begin(), digits.end(), frame.end() - 4);
}

}  // namespace tessarin
