/*
 * Pins both Modbus frame checksums to worked values, computed over the frame bytes that come
 * before the checksum.
 */
#include "acquisition/checksums.h"

#include <gtest/gtest.h>

#include "support/support.h"

namespace tessarin {
namespace {

TEST(Checksums, Crc16MatchesKnownFrames) {
    struct Case {
        const char* hex;
        // As a number; the frame carries the low byte first, so 0x0A84 travels as 84 0A. Empty
        // input leaves the CRC's starting value, 0xFFFF.
        uint16_t crc;
    } cases[] = {
        {"01 03 00 00 00 01", 0x0A84},  // request 01 03 00 00 00 01 84 0A
        {"01 03 02 00 2A", 0x9B39},     // reply ... 39 9B
        {"01 83 02", 0xF1C0},           // exception ... C0 F1
        {"01 06 00 01 00 03", 0x0B98},  // write ... 98 0B
        {"", 0xFFFF},
    };
    for (const auto& c : cases) {
        auto b = test::hexBytes(c.hex);
        EXPECT_EQ(Crc16(b.data(), b.size()), c.crc) << c.hex;
    }
}

TEST(Checksums, LrcIsTwosComplementOfTheByteSum) {
    auto req = test::hexBytes("01 03 00 00 00 01");
    // 01 + 03 + 01 = 05, and 0x100 - 0x05 = 0xFB.
    EXPECT_EQ(Lrc(req.data(), req.size()), 0xFB);
    auto reply = test::hexBytes("01 03 02 01 00");
    EXPECT_EQ(Lrc(reply.data(), reply.size()), 0xF9);
    auto wraps = test::hexBytes("80 80");  // sum is a multiple of 256
    // 0x100 - 0x00 has to wrap to 00 in one byte.
    EXPECT_EQ(Lrc(wraps.data(), wraps.size()), 0x00);
}

}  // namespace
}  // namespace tessarin
