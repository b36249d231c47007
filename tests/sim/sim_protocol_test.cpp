/*
 * Pushes raw request bytes through a framer and a simulated device and compares the bytes that
 * come back, for RTU and for ASCII. The framer cuts the stream into frames, the device answers
 * each one, and `answer` joins the replies; an empty result means silence. Table cases get a new
 * framer and device each, while the stream tests keep one pair throughout, because what the framer
 * holds between reads is what they check. Some checksums are spelled out in full, so those cases
 * do not rest on the CRC function that `rtu` uses.
 */
#include "sim/sim_protocol.h"

#include <gtest/gtest.h>

#include "sim/sim_device.h"
#include "sim_frames.h"

namespace tessarin {
namespace {

using test::answer;
using test::hexBytes;
using test::rtu;
using test::text;

// At t = 0 slave 1 holds: 0 sine 0, 1 ramp 0, 2 walk 0, 3-4 22.5 (41B4 0000),
// 5-6 7FFF 8AD0, 7-8 FFFF EC78 (-5000), 9 slave id, 10 constant 42.
TEST(SimProtocol, RtuRequestsGetTheirReplies) {
    // `t` is the device's time in seconds, and 0 gives the values listed above. At 1.5 s the first
    // three coils are on: coil 0 has toggled three times, coils 1 and 2 once. Coil 0 is the lowest
    // bit, so ten coils read 07 00, and the inverted inputs F8 03 with the six spare bits left 0.
    // The refused quantities are 0 or one above the limit, and the refused ranges end just past
    // the map.
    struct Case {
        const char* name;
        std::vector<uint8_t> request;
        std::vector<uint8_t> reply;
        double t = 0;
    } cases[] = {
        {"fn 3 one register", hexBytes("01 03 00 00 00 01 84 0A"), rtu("01 03 02 00 00")},
        {"fn 3 constant", rtu("01 03 00 0A 00 01"), hexBytes("01 03 02 00 2A 39 9B")},
        {"fn 4 F32 pair", rtu("01 04 00 03 00 02"), rtu("01 04 04 41 B4 00 00")},
        {"fn 3 both counters", rtu("01 03 00 05 00 04"), rtu("01 03 08 7F FF 8A D0 FF FF EC 78")},
        {"second slave", rtu("02 03 00 09 00 02"), rtu("02 03 04 00 02 00 2A")},
        {"fn 1 one coil off", rtu("01 01 00 00 00 01"), rtu("01 01 01 00")},
        {"fn 1 one coil on", rtu("01 01 00 00 00 01"), rtu("01 01 01 01"), 0.5},
        {"fn 1 ten coils", rtu("01 01 00 00 00 0A"), rtu("01 01 02 07 00"), 1.5},
        {"fn 6 echo", rtu("01 06 00 64 12 34"), rtu("01 06 00 64 12 34")},
        {"unknown address", rtu("01 03 00 32 00 01"), hexBytes("01 83 02 C0 F1")},
        {"range runs past the map", rtu("01 03 00 09 00 03"), hexBytes("01 83 02 C0 F1")},
        {"no scratch among inputs", rtu("01 04 00 64 00 01"), rtu("01 84 02")},
        {"quantity 0", rtu("01 03 00 00 00 00"), rtu("01 83 03")},
        {"quantity 126", rtu("01 03 00 64 00 7E"), rtu("01 83 03")},
        {"2001 coils", rtu("01 01 00 00 07 D1"), rtu("01 81 03")},
        {"coils past the map", rtu("01 01 07 CF 00 02"), rtu("01 81 02")},
        {"fn 6 outside holding", rtu("01 06 00 32 00 01"), rtu("01 86 02")},
        {"fn 2 ten inputs, the coils inverted", rtu("01 02 00 00 00 0A"), rtu("01 02 02 F8 03"),
         1.5},
        {"fn 2 past the map", rtu("01 02 07 CF 00 02"), rtu("01 82 02")},
        {"fn 5 unsupported", rtu("01 05 00 00 FF 00"), rtu("01 85 01")},
        {"fn 16 unsupported", rtu("01 10 00 64 00 01 02 00 07"), rtu("01 90 01")},
        {"unknown slave", rtu("03 03 00 00 00 01"), {}},
        {"bad CRC", hexBytes("01 03 00 00 00 01 84 0B"), {}},
    };
    for (const auto& c : cases) {
        // A register written by one case, or bytes left in the framer by a bad frame, must not
        // reach the next.
        SimDevice device(SimFraming::Rtu, {1, 2}, {}, 1);
        SimFramer framer(SimFraming::Rtu);
        EXPECT_EQ(answer(device, framer, c.request, c.t), c.reply) << c.name;
    }
}

TEST(SimProtocol, FullQuantityRangesAreServed) {
    SimDevice device(SimFraming::Rtu, {1}, {}, 1);
    SimFramer framer(SimFraming::Rtu);
    auto registers = answer(device, framer, rtu("01 03 00 64 00 7D"));  // 125 from 100
    // Address, function and byte count, then 125 registers of two bytes, then the CRC. The count,
    // 250, still fits its single byte.
    ASSERT_EQ(registers.size(), 5u + 250u);
    EXPECT_EQ(registers[2], 250);
    EXPECT_TRUE(test::rtuCrcGood(registers));

    auto coils = answer(device, framer, rtu("01 01 00 00 07 D0"), 1.5);  // 2000 from 0
    ASSERT_EQ(coils.size(), 5u + 250u);
    EXPECT_EQ(coils[2], 250);
    // Byte 3 holds coils 0 to 7 and byte 5 coils 16 to 23, which toggle in step with them.
    EXPECT_EQ(coils[3], 0x07);  // 0.5 s periods repeat every 16 coils
    EXPECT_EQ(coils[5], 0x07);
    EXPECT_TRUE(test::rtuCrcGood(coils));
}

TEST(SimProtocol, AsciiRequestsGetTheirReplies) {
    // The checksum is the two's complement of the byte sum: 01 03 00 00 00 01 adds up to 05,
    // giving FB. Hex digits are accepted in either case but sent in upper case. An odd number of
    // digits cannot be paired into bytes, so that request gets no reply.
    struct Case {
        const char* name;
        const char* request;
        const char* reply;
    } cases[] = {
        {"fn 3 one register", ":010300000001FB\r\n", ":0103020000FA\r\n"},
        {"fn 3 constant", ":0103000A0001F1\r\n", ":010302002AD0\r\n"},
        {"lower-case request", ":0103000a0001f1\r\n", ":010302002AD0\r\n"},
        {"unknown address", ":010300320001C9\r\n", ":0183027A\r\n"},
        {"fn 6 echo", ":0106006400078E\r\n", ":0106006400078E\r\n"},
        {"bad LRC", ":010300000001FA\r\n", ""},
        {"unknown slave", ":030300000001F9\r\n", ""},
        {"odd digit count", ":0103000000001FB\r\n", ""},
    };
    for (const auto& c : cases) {
        SimDevice device(SimFraming::Ascii, {1, 2}, {}, 1);
        SimFramer framer(SimFraming::Ascii);
        EXPECT_EQ(text(answer(device, framer, text(c.request))), c.reply) << c.name;
    }
}

TEST(SimProtocol, RtuStreamResynchronises) {
    const auto request = hexBytes("01 03 00 00 00 01 84 0A");
    const auto reply = rtu("01 03 02 00 00");
    SimDevice device(SimFraming::Rtu, {1}, {}, 1);
    // One framer serves all the steps, so each of them also checks that the one before left it
    // ready. `push` takes no time, so the silence between RTU frames is not there to help: the
    // bytes alone have to show where a frame starts.
    SimFramer framer(SimFraming::Rtu);

    // Stops one byte short of the end; the seven bytes must be kept without an answer until the
    // eighth arrives.
    for (size_t i = 0; i + 1 < request.size(); ++i) {
        EXPECT_TRUE(answer(device, framer, {request[i]}).empty()) << "byte " << i;
    }
    EXPECT_EQ(answer(device, framer, {request.back()}), reply) << "last byte completes it";

    // Read as function 16, the garbage runs on into the real request, whose 03 would be taken for
    // the byte count. The framer has to give that reading up without losing the request inside it.
    auto garbage = hexBytes("FF 10 00 13 55");  // looks like the start of a long fn 16 frame
    garbage.insert(garbage.end(), request.begin(), request.end());
    EXPECT_EQ(answer(device, framer, garbage), reply) << "garbage before a frame";

    // Only the last CRC byte is wrong. Dropping the bad frame must not take the good one behind it
    // along.
    auto badThenGood = hexBytes("01 03 00 00 00 01 84 0B");
    badThenGood.insert(badThenGood.end(), request.begin(), request.end());
    EXPECT_EQ(answer(device, framer, badThenGood), reply) << "bad CRC, then a good frame";

    auto two = request;
    two.insert(two.end(), request.begin(), request.end());
    auto twoReplies = reply;
    twoReplies.insert(twoReplies.end(), reply.begin(), reply.end());
    EXPECT_EQ(answer(device, framer, two), twoReplies) << "two frames in one read";

    std::vector<uint8_t> flood(4000, 0xAA);
    EXPECT_TRUE(answer(device, framer, flood).empty());
    // The buffer has to stay bounded when no frame ever turns up, and what remains of the flood
    // must not swallow the next request.
    EXPECT_LE(framer.buffered(), 512u) << "garbage is not hoarded";
    EXPECT_EQ(answer(device, framer, request), reply) << "after a flood of garbage";
}

TEST(SimProtocol, AsciiStreamResynchronises) {
    const std::string request = ":010300000001FB\r\n";
    const std::string reply = ":0103020000FA\r\n";
    SimDevice device(SimFraming::Ascii, {1}, {}, 1);
    SimFramer framer(SimFraming::Ascii);

    // Cuts the request after nine characters, in the middle of its digits.
    EXPECT_EQ(text(answer(device, framer, text(request.substr(0, 9)))), "");
    EXPECT_EQ(text(answer(device, framer, text(request.substr(9)))), reply) << "in two reads";
    EXPECT_EQ(text(answer(device, framer, text("xx\r\n" + request))), reply) << "garbage first";
    // A new colon starts the frame over, so the digits before it are discarded and not added to
    // the second frame.
    EXPECT_EQ(text(answer(device, framer, text(":0103" + request))), reply)
        << "a cut-off frame, then a whole one";
    EXPECT_EQ(text(answer(device, framer, text(request + request))), reply + reply);
}

TEST(SimProtocol, CorruptedChecksumsFailButStayWellFormed) {
    // The address is passed apart from the function and data, and the checksum is added: 1 + 4 + 2
    // bytes.
    auto frame = buildFrame(SimFraming::Rtu, 1, hexBytes("03 02 00 2A"));
    corruptChecksum(SimFraming::Rtu, frame);
    ASSERT_EQ(frame.size(), 7u);
    EXPECT_FALSE(test::rtuCrcGood(frame));

    auto ascii = buildFrame(SimFraming::Ascii, 1, hexBytes("03 02 00 2A"));
    ASSERT_EQ(text(ascii), ":010302002AD0\r\n");
    corruptChecksum(SimFraming::Ascii, ascii);
    // The spoiled LRC is still two hex digits and the line end is untouched, so a receiver gets as
    // far as the checksum before it refuses the frame.
    EXPECT_EQ(text(ascii), ":010302002A2F\r\n");  // D0 ^ FF, upper-case hex
}

}  // namespace
}  // namespace tessarin
