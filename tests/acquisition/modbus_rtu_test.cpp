/*
 * Checks the binary RTU framing: requests built from a slot with a stored CRC, and replies parsed
 * from a fixture that holds the slot, the panel and the error balance. The table covers single
 * replies, while the later tests reuse one fixture over several replies, since the write
 * acknowledgement and the balance carry over from one to the next. Which bytes count as data and
 * which as CRC depends on the slot's quantity as well as on the bytes received.
 */
#include "acquisition/modbus_rtu.h"

#include <gtest/gtest.h>

#include "acquisition/reply_fixture.h"

namespace tessarin {
namespace {

using test::hexBytes;
using test::ReplyFixture;
using test::SlotSetup;

// The CRC goes out low byte first, so the frame ending in 84 0A carries the CRC value 0x0A84.
TEST(ModbusRtu, RequestFrameCarriesTheStoredCheck) {
    struct Case {
        uint8_t slave, function;
        uint32_t offset, quantity;
        const char* frame;
    } cases[] = {
        {1, 3, 0, 1, "01 03 00 00 00 01 84 0A"},
        {1, 6, 1, 3, "01 06 00 01 00 03 98 0B"},
        {1, 3, 0x10000, 0x10001, "01 03 00 00 00 01 84 0A"},  // only the low 16 bits go out
    };
    for (const auto& c : cases) {
        DeviceStr_ slot;
        test::setRequest(slot, c.slave, c.function, c.offset, c.quantity);
        // The check gets the same wide values as the slot, so it too must drop the high bits.
        // Otherwise the third row would carry a CRC that doesn't belong to the bytes sent.
        slot.requestCheck = RtuRequestCheck(c.slave, c.function, c.offset, c.quantity);
        const auto frame = BuildRtuRequest(slot);
        EXPECT_EQ(std::vector<uint8_t>(frame.begin(), frame.end()), hexBytes(c.frame)) << c.frame;
    }
}

// Marks rows where the parser must not touch the panel, as opposed to clearing it or writing a new
// text.
constexpr const char* kUnchanged = ReplyFixture::kPreviousText;

TEST(ModbusRtu, RepliesByLength) {
    // The last number is the reply length in bytes: slave, function, byte count, data and two CRC
    // bytes. One register gives 3 + 2 + 2 = 7, two give 9, four give 13, and a single coil byte
    // gives 6.
    const SlotSetup s16{3, kS16, 1, 0, 7};
    const SlotSetup u16{3, kU16, 1, 0, 7};
    const SlotSetup l32{3, kL32, 2, 0, 9};
    const SlotSetup coils{1, kU16, 1, 0, 6};
    const SlotSetup s64{3, kS64, 4, 0, 13};
    // A sound frame whose size doesn't suit the slot's value type still counts as good, but with
    // the value 0. A frame too short or too long for the slot's quantity fails the checksum
    // instead, because the CRC is looked for behind the expected data. A silent register writer
    // leaves the panel unchanged here, whereas the ASCII table expects a time-out text.
    const test::ReplyCase cases[] = {
        {"one register", s16, "01 03 02 00 2A 39 9B", 0, 42, kUnchanged, -1},
        {"register bad crc", u16, "01 03 02 00 2A 39 9C", 1, 0, "Temp : CHECKSUM ERROR", 1},
        {"exception", s16, "01 83 02 C0 F1", 2, 0, "Temp : ILLEGAL DATA ADDRESS", 1},
        {"exception bad crc", s16, "01 83 02 C0 F2", 4, 0, "Temp : CHECKSUM ERROR", 1},
        {"code outside table", s16, "01 83 04 40 F3", 2, 0, kUnchanged, 1},
        {"other function", s16, "01 84 04 42 C3", 3, 0, "Temp : ERROR CODE 4", 1},
        {"other function code 5", s16, "01 84 05 83 03", 3, 0, "Temp : ACKNOWLEDGE", 1},
        {"coil byte", coils, "01 01 01 05 91 8B", 0, 5, kUnchanged, -1},
        {"coil byte bad crc", coils, "01 01 01 05 91 8C", 1, 0, "Temp : CHECKSUM ERROR", 1},
        // Its CRC position (7, 8) lies past the reply: a good frame must not pass as 0.
        {"two registers on a one-register reply", l32, "01 03 02 00 2A 39 9B", 1, 0,
         "Temp : CHECKSUM ERROR", 1},
        {"one register, float slot",
         {3, kF32, 1, 0, 7},
         "01 03 02 00 2A 39 9B",
         0,
         0,
         kUnchanged,
         -1},
        {"L32", l32, "01 03 04 00 0F 42 40 FB 60", 0, 0x000F4240, kUnchanged, -1},
        {"UL32", {3, kUL32, 2, 0, 9}, "01 03 04 FF FF FF FF FB A7", 0, 0xFFFFFFFF, kUnchanged, -1},
        {"F32", {4, kF32, 2, 0, 9}, "01 03 04 42 F6 E9 79 80 0B", 0, 0x42F6E979, kUnchanged, -1},
        {"four bytes, S16 slot",
         {3, kS16, 2, 0, 9},
         "01 03 04 00 0F 42 40 FB 60",
         0,
         0,
         kUnchanged,
         -1},
        {"four bytes, one-register slot", s16, "01 03 04 00 0F 42 40 FB 60", 1, 0,
         "Temp : CHECKSUM ERROR", 1},
        {"three registers on a four-byte reply",
         {3, kL32, 3, 0, 11},
         "01 03 04 00 0F 42 40 FB 60",
         1,
         0,
         "Temp : CHECKSUM ERROR",
         1},
        {"S64", s64, "01 03 08 01 23 45 67 89 AB CD EF 33 24", 0, 0x0123456789ABCDEF, kUnchanged,
         -1},
        {"four registers low word first",
         {3, kU64, 4, 0, 13, "Temp", kWordsCDAB},
         "01 03 08 01 23 45 67 89 AB CD EF 33 24",
         0,
         0xCDEF89AB45670123,
         kUnchanged,
         -1},
        {"two registers low word first",
         {3, kL32, 2, 0, 9, "Temp", kWordsCDAB},
         "01 03 04 01 23 45 67 79 7F",
         0,
         0x45670123,
         kUnchanged,
         -1},
        {"two registers on a four-register slot", s64, "01 03 04 01 23 45 67 79 7F", 1, 0,
         "Temp : CHECKSUM ERROR", 1},
        {"echo then four registers", s64,
         "01 03 00 00 00 04 44 09 01 03 08 01 23 45 67 89 AB CD EF 33 24", 0, 0x0123456789ABCDEF,
         kUnchanged, -1},
        // Thirteen bytes, as long as the reply: only the request in front makes them an echo.
        {"echo then exception, four-register slot", s64, "01 03 00 00 00 04 44 09 01 83 02 C0 F1",
         2, 0, "Temp : ILLEGAL DATA ADDRESS", 1},
        {"discrete inputs byte", {2, kU16, 1, 0, 6}, "01 02 01 05 61 8B", 0, 5, kUnchanged, -1},
        // A line that hears itself, with no slave behind it.
        {"its own request alone", s16, "01 03 00 00 00 01 84 0A", 1, 0, "Temp : TIMEOUT ERROR", 0},
        {"its own request alone, two registers", l32, "01 03 00 00 00 02 C4 0B", 1, 0,
         "Temp : TIMEOUT ERROR", 0},
        {"echo then reply", s16, "01 03 00 00 00 01 84 0A 01 03 02 00 2A 39 9B", 0, 42, kUnchanged,
         -1},
        {"echo then exception", l32, "01 03 00 00 00 02 C4 0B 01 83 02 C0 F1", 2, 0,
         "Temp : ILLEGAL DATA ADDRESS", 1},
        {"nothing", s16, "", 1, 0, "Temp : TIMEOUT ERROR", 0},
        {"partial", s16, "01 03 02", 1, 0, "Temp : TIMEOUT ERROR", 0},
        {"shorter than an echo", {3, kS16, 1, 0, -5}, "01 03 02", 1, 0, "Temp : TIMEOUT ERROR", 0},
        {"register writer time-out",
         {6, kRegisterWrite, 3, 1, 8, "WRITE"},
         "",
         1,
         0,
         kUnchanged,
         0},
        {"quantity beyond the buffer",
         {3, kS16, 5000, 0, 7},
         "01 03 02 00 2A 39 9B",
         1,
         0,
         "Temp : CHECKSUM ERROR",
         1},
    };
    // The helper takes the parser as an argument, so this table and the ASCII one are judged by
    // the same comparison.
    for (const auto& c : cases) test::expectReply(c, hexBytes(c.reply), ParseRtuReply);
}

// Two coil bytes form one word, high byte first, which is shifted right by 16 minus the offset.
// For offset 4 that is 0xABCD >> 12 = 0xA. The count wraps at 32, so offset 40 gives the same
// result as offset 8.
TEST(ModbusRtu, CoilWordIsShiftedByTheOffset) {
    struct Case {
        uint32_t offset;
        uint32_t value;
    } cases[] = {
        {8, 0xAB},     // shift 8
        {4, 0xA},      // shift 12
        {16, 0xABCD},  // shift 0
        {0, 0},        // shift 16 clears the word
        {17, 0},       // shift (16 - 17) mod 32 = 31
        {40, 0xAB},    // shift (16 - 40) mod 32 = 8
    };
    for (const auto& c : cases) {
        ReplyFixture f({1, kU16, 1, c.offset, 6});
        const ReplyResult r = ParseRtuReply(f.context, f.receive(hexBytes("01 01 02 AB CD 07 59")));
        EXPECT_EQ(r.status, kReplyGood) << c.offset;
        EXPECT_EQ(r.value, c.value) << c.offset;
    }
}

TEST(ModbusRtu, RegisterWriteEchoSetsTheAcknowledgement) {
    // For a register write the quantity field holds the value to write: offset 1 and quantity 3
    // match the 00 01 00 03 in the echo.
    ReplyFixture f({6, kRegisterWrite, 3, 1, 8, "WRITE"});
    ReplyResult r = ParseRtuReply(f.context, f.receive(hexBytes("01 06 00 01 00 03 98 0B")));
    EXPECT_EQ(r.status, kReplyGood);
    EXPECT_EQ(r.value, 0x0100u);  // bytes 3 and 4 of the echo
    EXPECT_TRUE(f.slot.writeAcknowledged);

    // Every check starts by clearing it.
    r = ParseRtuReply(f.context, f.receive(hexBytes("01 06 00 01 00 03 98 0C")));
    // The same fixture is used on purpose: the flag is still set from the good echo, so it can
    // only be false now if the failed check cleared it.
    EXPECT_EQ(r.status, kReplyBad);
    EXPECT_FALSE(f.slot.writeAcknowledged);
    EXPECT_EQ(f.panel.get(), "WRITE : CHECKSUM ERROR");

    // An 8-byte echo on a reading channel is good but acknowledges nothing.
    ReplyFixture reading;
    // Set beforehand, because a flag that was false from the start would not show that the parser
    // clears it.
    reading.slot.writeAcknowledged = true;
    r = ParseRtuReply(reading.context, reading.receive(hexBytes("01 06 00 01 00 03 98 0B")));
    EXPECT_EQ(r.status, kReplyGood);
    // The same bytes gave 0x0100 on the writing slot; a reading slot takes no value from them.
    EXPECT_EQ(r.value, 0u);
    EXPECT_FALSE(reading.slot.writeAcknowledged);
}

TEST(ModbusRtu, GoodRepliesBringTheBalanceDownAndClearThePanel) {
    ReplyFixture f;
    const auto good = hexBytes("01 03 02 00 2A 39 9B");
    // One damaged reply puts the balance at 1, so the first good reply below has an error to make
    // up for.
    ParseRtuReply(f.context, f.receive(hexBytes("01 03 02 00 2A 39 9C")));
    EXPECT_EQ(f.balance.load(), 1);
    // Each good reply takes one off: 1 becomes 0, then -1, and the next step would reach -2 and
    // starts again at 0. From there it takes two good replies to reach the reset again.
    const int expected[] = {0, -1, 0, -1, 0};  // -2 resets to 0
    // The panel is cleared exactly in the rounds where the balance resets, so an error text
    // survives the good replies before that.
    const bool cleared[] = {false, false, true, false, true};
    for (int i = 0; i < 5; ++i) {
        // The text is put back before each reply, so every round shows whether that reply cleared
        // the panel, not an earlier one.
        f.panel.set("Temp : CHECKSUM ERROR");
        ParseRtuReply(f.context, f.receive(good));
        EXPECT_EQ(f.balance.load(), expected[i]) << i;
        EXPECT_EQ(f.panel.get().empty(), cleared[i]) << i;
    }
    // One message from the damaged reply and one empty text for each of the two resets. The texts
    // set directly in the loop are not among them.
    EXPECT_EQ(f.views.messages(), (std::vector<std::string>{"Temp : CHECKSUM ERROR", "", ""}));
}

}  // namespace
}  // namespace tessarin
