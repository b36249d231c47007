/*
 * Checks the ASCII side of the Modbus code in both directions. A request is built from a slot
 * whose check was computed and stored beforehand, and compared as text. Replies go through a
 * fixture buffer into ParseAsciiReply, and the table compares status, value, panel text and error
 * balance. A last test looks at the buffer itself, because the parser overwrites the characters it
 * reads.
 */
#include "acquisition/modbus_ascii.h"

#include <gtest/gtest.h>

#include <cstring>

#include "acquisition/reply_fixture.h"

namespace tessarin {
namespace {

using test::ReplyFixture;
using test::SlotSetup;

// The check is the two's complement of the byte sum: 01+03+00+00+00+01 = 0x05 gives 0xFB. In the
// second row the sum is 0x18F, of which only 0x8F counts, giving 0x71.
TEST(ModbusAscii, RequestFrameCarriesTheStoredCheck) {
    struct Case {
        uint8_t slave, function;
        uint32_t offset, quantity;
        uint8_t lrc;
        const char* frame;
    } cases[] = {
        {1, 3, 0, 1, 0xFB, ":010300000001FB\r\n"},
        {0x11, 4, 0xABCD, 2, 0x71, ":1104ABCD000271\r\n"},  // upper-case digits
    };
    for (const auto& c : cases) {
        DeviceStr_ slot;
        test::setRequest(slot, c.slave, c.function, c.offset, c.quantity);
        // The check has to be stored before the frame is built, since BuildAsciiRequest gets
        // nothing but the slot.
        slot.requestCheck = AsciiRequestCheck(c.slave, c.function, c.offset, c.quantity);
        EXPECT_EQ(slot.requestCheck, c.lrc);
        const auto frame = BuildAsciiRequest(slot);
        EXPECT_EQ(std::string(frame.begin(), frame.end()), c.frame);
    }
}

// Expected where a reply must leave the panel alone: the fixture's earlier text is still there
// afterwards.
constexpr const char* kUnchanged = ReplyFixture::kPreviousText;

TEST(ModbusAscii, RepliesByLength) {
    // The last number is the reply length in characters: a colon, two digits per byte and CR LF.
    // One register makes six bytes, so 1 + 12 + 2 = 15; two registers give 19 and four give 27.
    const SlotSetup u16{3, kU16, 1, 0, 15};
    const SlotSetup l32{3, kL32, 2, 0, 19};
    const SlotSetup s64{3, kS64, 4, 0, 27};
    const SlotSetup writer{6, kRegisterWrite, 3, 1, 8, "WRITE"};
    // After the reply come the status, the value, the panel text and the error balance. A good
    // reply leaves the balance at -1, a damaged one or an exception at 1, and a time-out at 0.
    const test::ReplyCase cases[] = {
        {"one register", u16, ":0103020100F9\r\n", 0, 256, kUnchanged, -1},
        {"LRC 00", u16, ":01030200FA00\r\n", 0, 0xFA, kUnchanged, -1},
        {"bad LRC", u16, ":0103020100F8\r\n", 1, 0, "Temp : CHECKSUM ERROR", 1},
        {"lower-case digits", u16, ":0103020100f9\r\n", 1, 0, "Temp : CHECKSUM ERROR", 1},
        {"one register, L32 slot", l32, ":0103020100F9\r\n", 0, 0, kUnchanged, -1},
        {"exception", u16, ":0183027A\r\n", 2, 0, "Temp : ILLEGAL DATA ADDRESS", 1},
        {"exception bad LRC", u16, ":0183027B\r\n", 4, 0, "Temp : CHECKSUM ERROR", 1},
        {"exception code outside table", u16, ":01830478\r\n", 2, 0, kUnchanged, 1},
        {"other function", u16, ":01840477\r\n", 3, 0, "Temp : ERROR CODE 4", 1},
        // Only the low digit of the function byte is compared.
        {"function low digit", u16, ":0193026A\r\n", 2, 0, "Temp : ILLEGAL DATA ADDRESS", 1},
        {"coil byte", {1, kU16, 1, 0, 13}, ":01010105F8\r\n", 0, 5, kUnchanged, -1},
        {"write echo", writer, ":010600010003F5\r\n", 0, 0x0100, kUnchanged, -1},
        {"write-length reply on a reading slot", u16, ":010600010003F5\r\n", 0, 0, kUnchanged, -1},
        {"L32", l32, ":010304000F424067\r\n", 0, 0x000F4240, kUnchanged, -1},
        {"F32", {4, kF32, 2, 0, 19}, ":01030442F6E9795E\r\n", 0, 0x42F6E979, kUnchanged, -1},
        {"two registers, S16", {3, kS16, 2, 0, 19}, ":010304000F424067\r\n", 0, 0, kUnchanged, -1},
        {"S64", s64, ":0103080123456789ABCDEF34\r\n", 0, 0x0123456789ABCDEF, kUnchanged, -1},
        {"four registers, bytes swapped",
         {3, kF64, 4, 0, 27, "Temp", kWordsBADC},
         ":0103080123456789ABCDEF34\r\n",
         0,
         0x23016745AB89EFCD,
         kUnchanged,
         -1},
        {"echo then four registers", s64, ":010300000004F8\r\n:0103080123456789ABCDEF34\r\n", 0,
         0x0123456789ABCDEF, kUnchanged, -1},
        {"discrete inputs byte", {2, kU16, 1, 0, 13}, ":01020105F7\r\n", 0, 5, kUnchanged, -1},
        // A line that hears itself, with no slave behind it.
        {"its own request alone", u16, ":010300000001FB\r\n", 1, 0, "Temp : TIMEOUT ERROR", 0},
        {"echo then reply", u16, ":010300000001FB\r\n:0103020100F9\r\n", 0, 256, kUnchanged, -1},
        {"echo then exception", l32, ":010300000002FA\r\n:0183027A\r\n", 2, 0,
         "Temp : ILLEGAL DATA ADDRESS", 1},
        {"nothing", u16, "", 1, 0, "Temp : TIMEOUT ERROR", 0},
        {"partial", u16, ":010302", 1, 0, "Temp : TIMEOUT ERROR", 0},
        {"shorter than an echo", {3, kU16, 1, 0, -10}, ":010302", 1, 0, "Temp : TIMEOUT ERROR", 0},
        {"register writer time-out", writer, "", 1, 0, "WRITE : TIMEOUT ERROR", 0},
    };
    // The length comes from strlen, so the terminating zero of the literal never reaches the
    // parser as a received byte.
    for (const auto& c : cases)
        test::expectReply(c, std::vector<uint8_t>(c.reply, c.reply + std::strlen(c.reply)),
                          ParseAsciiReply);
}

TEST(ModbusAscii, DigitsAreConvertedInPlaceUpToTheLineEnd) {
    ReplyFixture f;
    const int count = f.receive(std::string(":0103020100F9\r\n"));
    ParseAsciiReply(f.context, count);
    // Each digit becomes its value in its own position, so 'F' turns into 15, while the colon and
    // the line end keep their character codes. The same buffer therefore can't be parsed as text a
    // second time.
    const std::vector<uint8_t> expected = {':', 0, 1, 0, 3, 0, 2, 0, 1, 0, 0, 15, 9, '\r', '\n'};
    EXPECT_EQ(std::vector<uint8_t>(f.buffer.begin(), f.buffer.begin() + count), expected);
}

}  // namespace
}  // namespace tessarin
