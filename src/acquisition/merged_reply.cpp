/*
 * Lets one Modbus read serve several channels. FillMergedRequest builds the read that spans the
 * group, CheckMergedReply strips echo and framing from what came back, and MemberReply cuts one
 * member's share from the data and frames it as if that member had asked alone. The `start` given
 * to MemberReply has to be the merged request's offset, since positions in the data count from
 * there. Nothing is kept between calls.
 */
#include "acquisition/merged_reply.h"

#include <algorithm>
#include <cstring>

#include "acquisition/checksums.h"
#include "acquisition/modbus_ascii.h"
#include "acquisition/modbus_rtu.h"
#include "acquisition/request_body.h"
#include "acquisition/seri_thread.h"

namespace tessarin {

namespace {

constexpr int kBitsPerByteOnWire = 11;

int dataBytes(uint8_t function, uint32_t quantity) {
    // Bits are packed eight to a byte and rounded up, so 10 coils take 2 bytes; 10 registers take
    // 20.
    return IsBitRead(function) ? int((quantity + 7) / 8) : int(2 * quantity);
}

int replyLengthOf(int protocol, uint8_t function, uint32_t quantity) {
    const int bytes = dataBytes(function, quantity);
    // Two registers (4 bytes) make 9 bytes in RTU: slave, function, byte count, data, two CRC
    // bytes. In ASCII they make 19 characters: each byte and the LRC become two digits, plus
    // colon, CR and LF.
    return protocol == kProtocolAscii ? 11 + 2 * bytes : 5 + bytes;
}

int hexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The binary message of an ASCII frame (its LRC checked and removed); empty when it is none.
std::vector<uint8_t> asciiMessage(const uint8_t* b, int count) {
    // Eleven characters hold three message bytes and the LRC, so bytes.back() below has something
    // to take.
    if (count < 11 || (count - 5) % 2 != 0 || b[0] != ':' || b[count - 2] != '\r' ||
        b[count - 1] != '\n')
        return {};
    std::vector<uint8_t> bytes;
    for (int at = 1; at + 1 < count - 2; at += 2) {
        const int high = hexValue(b[at]), low = hexValue(b[at + 1]);
        if (high < 0 || low < 0) return {};
        bytes.push_back(uint8_t(high * 16 + low));
    }
    const uint8_t lrc = bytes.back();
    bytes.pop_back();
    if (Lrc(bytes.data(), bytes.size()) != lrc) return {};
    return bytes;
}

// The RTU message (CRC checked and removed); empty when it is none.
std::vector<uint8_t> rtuMessage(const uint8_t* b, int count) {
    if (count < 5) return {};
    const uint16_t crc = Crc16(b, size_t(count - 2));
    // The CRC travels low byte first.
    if (b[count - 2] != (crc & 0xFF) || b[count - 1] != (crc >> 8)) return {};
    return {b, b + count - 2};
}

char hexDigit(unsigned v) {
    return "0123456789ABCDEF"[v & 0xF];
}

}  // namespace

void FillMergedRequest(DeviceStr_& request, const DeviceStr_& lead,
                       const std::vector<MergeMember>& group, int protocol, uint32_t baud) {
    uint32_t end = 0;
    // Sorting is by offset only, so the last member need not reach furthest: 10 to 20 followed by
    // 12 to 14 still ends at 20. The group must not be empty.
    for (const MergeMember& m : group) end = std::max(end, m.end());
    const uint32_t start = group.front().offset;
    request.slaveId = lead.slaveId;
    request.functionCode = lead.functionCode;
    request.offset = start;
    request.quantity = end - start;
    request.ioType = kU16;
    request.readInterval = lead.readInterval;
    request.replyLength = replyLengthOf(protocol, lead.functionCode, request.quantity);
    request.requestCheck =
        protocol == kProtocolAscii
            ? AsciiRequestCheck(lead.slaveId, lead.functionCode, start, request.quantity)
            : RtuRequestCheck(lead.slaveId, lead.functionCode, start, request.quantity);
    request.responseTime = lead.responseTime;
    // A channel's time-out is set for its own reply; the merged one takes longer on the wire.
    const int64_t longer = request.replyLength - lead.replyLength;
    request.timeOut = lead.timeOut;
    // Rounded up to whole milliseconds: 40 more bytes at 9600 baud are 440000 / 9600, which adds
    // 46. With baud 0 the lead's time-out stays.
    if (baud > 0 && longer > 0)
        request.timeOut += uint32_t((longer * kBitsPerByteOnWire * 1000 + baud - 1) / baud);
    request.channelName = lead.channelName;
}

MergedAnswer CheckMergedReply(int protocol, const DeviceStr_& request, const uint8_t* echo,
                              int echoSize, const uint8_t* b, int count,
                              std::vector<uint8_t>& data) {
    if (count > echoSize && std::memcmp(b, echo, size_t(echoSize)) == 0) {
        b += echoSize;
        count -= echoSize;
    }
    const std::vector<uint8_t> message =
        protocol == kProtocolAscii ? asciiMessage(b, count) : rtuMessage(b, count);
    // A refused frame comes back as an empty message, so the size test catches it before any byte
    // is read.
    if (message.size() < 3 || message[0] != request.slaveId) return MergedAnswer::kNone;
    if (message.size() == 3 && message[1] == (request.functionCode | 0x80))
        return MergedAnswer::kException;
    const int bytes = dataBytes(request.functionCode, request.quantity);
    // The byte count must fit the requested quantity as well as the message; MemberReply indexes
    // the data without checking its size.
    if (message[1] != request.functionCode || message[2] != bytes ||
        int(message.size()) != 3 + bytes)
        return MergedAnswer::kNone;
    data.assign(message.begin() + 3, message.end());
    return MergedAnswer::kData;
}

int MemberReply(int protocol, const MergeMember& member, uint32_t start,
                const std::vector<uint8_t>& data, uint8_t* out) {
    std::vector<uint8_t> message{member.slaveId, member.function,
                                 uint8_t(dataBytes(member.function, member.count))};
    const uint32_t from = member.offset - start;
    if (IsBitRead(member.function)) {
        message.resize(3 + message[2], 0);
        for (uint32_t i = 0; i < member.count; ++i) {
            const uint32_t bit = from + i;
            // Repacks the bits from the member's own bit 0. With start 100 and a member at 110,
            // its first bit is bit 10: data byte 1, bit 2.
            if (data[bit / 8] >> (bit % 8) & 1) message[3 + i / 8] |= uint8_t(1 << (i % 8));
        }
    } else {
        // Registers take two bytes each: a member at 104 in a read from 100 begins at byte 8.
        const auto first = data.begin() + 2 * from;
        message.insert(message.end(), first, first + 2 * member.count);
    }
    if (protocol != kProtocolAscii) {
        const uint16_t crc = Crc16(message.data(), message.size());
        message.push_back(uint8_t(crc & 0xFF));
        message.push_back(uint8_t(crc >> 8));
        std::memcpy(out, message.data(), message.size());
        return int(message.size());
    }
    // The LRC covers the binary bytes, so it is appended before they are turned into digits;
    // colon, CR and LF stay outside it.
    message.push_back(Lrc(message.data(), message.size()));
    int at = 0;
    out[at++] = ':';
    for (uint8_t byte : message) {
        out[at++] = uint8_t(hexDigit(byte >> 4));
        out[at++] = uint8_t(hexDigit(byte));
    }
    out[at++] = '\r';
    out[at++] = '\n';
    return at;
}

}  // namespace tessarin
