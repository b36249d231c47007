#pragma once
// Modbus TCP framing: a 7-byte MBAP header (transaction id, protocol id 0, length of what
// follows, unit id) in front of the PDU, and no checksum.
#include <array>
#include <cstdint>

#include "acquisition/device_str.h"

namespace tessarin {

constexpr int kMbapHeaderSize = 7;
constexpr int kMbapRequestSize = 12;

// The request of a slot: unit id = the slot's slave id.
std::array<uint8_t, kMbapRequestSize> BuildMbapRequest(const DeviceStr_& slot,
                                                       uint16_t transaction);

// What the answer to a request must carry: the request's transaction id and unit id, its
// function (or function + 0x80) and, for a read, the byte count of the slot's reply.
struct MbapExpected {
    uint16_t transaction;
    uint8_t unit;
    uint8_t function;
    bool write;
    int rtuReplyLength;  // the slot's reply length as an RTU frame
};

// Sifts b[0..count): whole frames that are not the answer (a late reply to an earlier
// request, another unit or function, a length other than the answer's) are dropped, and so
// is everything once the stream no longer holds an MBAP header. Returns the new count; `answer` is set when the answer now
// starts the buffer.
int SiftMbapFrames(const MbapExpected& expected, uint8_t* b, int count, bool& answer);

// Rewrites the answer at the front of b as the RTU frame of the same reply (unit id, PDU and
// its CRC), which the RTU reply check then takes with its statuses and texts; zeroes the rest
// of b[0..count). Returns the frame's length.
int MbapAnswerToRtu(uint8_t* b, int count);

}  // namespace tessarin
