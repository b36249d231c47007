#pragma once
#include <cstdint>

#include "acquisition/device_str.h"

namespace tessarin {

// What the bytes on the line must look like to be the answer to the request just sent.
// A late reply to an earlier request, or another slave's, differs from it in the slave id,
// the function (function + 0x80 for an exception) or, for a read, the byte count.
struct ExpectedReply {
    ExpectedReply(int protocol, const uint8_t* request, int requestSize, const DeviceStr_& slot);
    ExpectedReply(int protocol, const uint8_t* request, int requestSize, uint8_t slaveId,
                  uint8_t function, bool write, int replyLength);

    bool ascii;
    const uint8_t* request;  // the frame sent, which a half-duplex adapter echoes
    int requestSize;
    uint8_t slaveId;
    uint8_t function;
    bool write;  // a register write is answered by its own echo
    int replyLength;
};

// Drops from b[0..count) the bytes in front of anything that can still be the request's echo
// or reply; behind an echo of a read, judges what follows it. Returns the new count and
// zeroes the bytes it vacated.
int DropForeignBytes(const ExpectedReply& expected, uint8_t* b, int count);

// Whether b[0..count) holds the request's whole reply (an exception counts), behind its echo
// for a read.
bool ReplyComplete(const ExpectedReply& expected, const uint8_t* b, int count);

// The length of the whole reply at the start of b[0..count), its echo included, once
// ReplyComplete holds; what follows it is no part of it.
int ReplyLength(const ExpectedReply& expected, const uint8_t* b, int count);

// Whether the whole reply in b[0..count) is an exception, behind the echo for a read.
bool IsExceptionReply(const ExpectedReply& expected, const uint8_t* b, int count);

// Where in b[0..count) a reply to the request begins, as far as its slave, function and (for
// a read) byte count show; its echo does not count. -1 when there is none.
int FindReplyStart(const ExpectedReply& expected, const uint8_t* b, int count);

// Where in b[0..count) an exception frame from the request's slave begins, with a good check
// but a function byte other than the request's; -1 when there is none. Its length is
// `StrayExceptionLength`.
int FindStrayException(const ExpectedReply& expected, const uint8_t* b, int count);
int StrayExceptionLength(const ExpectedReply& expected);

}  // namespace tessarin
