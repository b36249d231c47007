// Only the slave's echo of this very write acknowledges it, in both framings, and over a line
// that hears itself only the second copy.
#include <gtest/gtest.h>

#include <string>

#include "acquisition/modbus_ascii.h"
#include "acquisition/modbus_rtu.h"
#include "acquisition/reply_fixture.h"

namespace tessarin {
namespace {

using namespace test;

constexpr const char* kNotEchoed =
    "WRITE : WRITE NOT ACKNOWLEDGED: THE REPLY IS NOT THE ECHO OF THE REQUEST";

struct WriteCase {
    const char* what;
    // An RTU frame is slave, function, two bytes of offset, two of value and two of CRC, 8 in all;
    // an ASCII frame is a colon, 14 hex digits, CR and LF, 17 in all.
    int replyLength;  // 8 or 17; twice that over a line known to echo
    std::string reply;
    bool acknowledged;
    const char* panel;  // kPreviousText: nothing shown
};

// Slave 1, offset 1, value 3, with the acknowledgement left set by an earlier write.
template <typename Parse>
void expectWrite(const WriteCase& c, bool ascii, Parse parse) {
    SCOPED_TRACE(c.what);
    ReplyFixture f({6, kRegisterWrite, 3, 1, c.replyLength, "WRITE"});
    // Derived from slave 1, function 6, offset 1 and value 3, the same numbers that the accepted
    // echoes below carry.
    f.slot.requestCheck = ascii ? AsciiRequestCheck(1, 6, 1, 3) : RtuRequestCheck(1, 6, 1, 3);
    // A parser that merely left this flag alone would fail the refused cases.
    f.slot.writeAcknowledged = true;
    const int count = ascii ? f.receive(c.reply) : f.receive(hexBytes(c.reply));
    const ReplyResult r = parse(f.context, count);
    EXPECT_EQ(f.slot.writeAcknowledged.load(), c.acknowledged);
    EXPECT_EQ(r.status == kReplyGood, c.acknowledged);
    EXPECT_EQ(f.panel.get(), c.panel);
}

TEST(WriteAcknowledgement, RtuRepliesOtherThanTheEchoAreRefused) {
    const std::string echo = "01 06 00 01 00 03 98 0B";
    // The exception answers function 6 with 86, which is 6 | 0x80, and its code 2 selects the
    // ILLEGAL DATA ADDRESS text. When 16 bytes are expected, the first 8 alone leave the panel as
    // it was; once all 16 are there, the second 8 decide.
    const WriteCase cases[] = {
        {"own echo", 8, echo, true, ReplyFixture::kPreviousText},
        {"echo of another value", 8, "01 06 00 01 00 04 D9 C9", false, kNotEchoed},
        {"echo of another offset", 8, "01 06 00 02 00 03 68 0B", false, kNotEchoed},
        {"exception", 8, "01 86 02 C3 A1", false, "WRITE : ILLEGAL DATA ADDRESS"},
        {"echo line: its own copy only", 16, echo, false, ReplyFixture::kPreviousText},
        {"echo line: both copies", 16, echo + " " + echo, true, ReplyFixture::kPreviousText},
        {"echo line: a stale reply behind the copy", 16, echo + " 01 06 00 01 00 04 D9 C9", false,
         kNotEchoed},
    };
    for (const WriteCase& c : cases) expectWrite(c, false, ParseRtuReply);
}

TEST(WriteAcknowledgement, AsciiRepliesOtherThanTheEchoAreRefused) {
    const std::string echo = ":010600010003F5\r\n";
    // F4 is the right checksum for value 4, since 1 + 6 + 1 + 4 is 0x0C and its two's complement
    // is F4, so that reply is refused for its content and not as damaged. Unlike RTU, a lone copy
    // on an echoing line ends in the same TIMEOUT ERROR as silence.
    const WriteCase cases[] = {
        {"own echo", 17, echo, true, ReplyFixture::kPreviousText},
        {"echo of another value", 17, ":010600010004F4\r\n", false, kNotEchoed},
        {"nothing", 17, "", false, "WRITE : TIMEOUT ERROR"},
        {"echo line: its own copy only", 34, echo, false, "WRITE : TIMEOUT ERROR"},
        {"echo line: both copies", 34, echo + echo, true, ReplyFixture::kPreviousText},
    };
    for (const WriteCase& c : cases) expectWrite(c, true, ParseAsciiReply);
}

}  // namespace
}  // namespace tessarin
