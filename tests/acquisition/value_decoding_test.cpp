#include "acquisition/value_decoding.h"

#include <gtest/gtest.h>

#include "acquisition/date_time.h"

namespace tessarin {
namespace {

TEST(ValueDecoding, TextByTypeAndFormat) {
    struct Case {
        int ioType;
        uint64_t raw;
        const char* format;
        char sep;
        const char* text;
        ValueScale scale = {};
    } cases[] = {
        {kS16, 0xFB2E, "2", '.', "-12.34"},
        {kU16, 0xFB2E, "2", '.', "643.02"},
        {kS16, 0xFFFF, "0", '.', "-1"},
        {kU16, 0xFFFF, "0", '.', "65535"},
        {kS16, 0x1234FFFF, "0", '.', "-1"},  // only the low half counts
        {kS16, 5, "1", '.', "0.5"},
        {kS16, 3, "4", '.', "0.0003"},
        {kL32, 0x000F4240, "3", '.', "1000.000"},
        {kL32, 0xFFFFFFFF, "0", '.', "-1"},
        {kUL32, 0xFFFFFFFF, "0", '.', "4294967295"},
        {kUL32, 0x80000000, "1", '.', "214748364.8"},
        {kS16, 1234, "5", '.', "1234"},  // no scaling beyond four decimals
        {kU16, 1234, "6", '.', "1234"},
        {kS16, 1234, "-1", '.', "1234"},
        {kS16, 1234, "x", '.', "1234"},
        {kS16, 1234, "", '.', "1234"},
        {kS16, 0xFB2E, "2", ',', "-12,34"},
        {kF32, 0x42F6E979, "2", '.', "123.46"},
        {kF32, 0x42F6E979, "0", '.', "123"},
        {kF32, 0x42F6E979, "6", '.', "123.456001"},
        {kF32, 0x42F6E979, "5", '.', "123.45600"},
        {kF32, 0x42F6E979, "3", ',', "123,456"},
        {kF32, 0xC2F6E979, "1", '.', "-123.5"},
        {kF32, 0x42F6E979, "-1", '.', "123"},  // no format chosen: the picture "0"
        {kF32, 0x42F6E979, "7", '.', "123"},
        {kF32, 0x42F6E979, "abc", '.', "123"},
        {kS16, 0xFFFB, "3", '.', "-0.005"},
        {kU16, 0, "2", ',', "0,00"},
        {kS64, 0xFFFFFFFFFFFFFFFF, "0", '.', "-1"},
        {kS64, 0x8000000000000000, "0", '.', "-9223372036854775808"},
        {kS64, 0x8000000000000000, "2", ',', "-92233720368547758,08"},
        {kU64, 0xFFFFFFFFFFFFFFFF, "0", '.', "18446744073709551615"},
        {kU64, 0xFFFFFFFFFFFFFFFF, "4", '.', "1844674407370955.1615"},
        {kU64, 9007199254740993, "6", '.', "9007199254740993"},  // a double would end in 2
        {kF64, 0x40934A456D5CFAAD, "2", '.', "1234.57"},         // 1234.5678
        {kF64, 0x40934A456D5CFAAD, "6", ',', "1234,567800"},
        {kF64, 0xBFB999999999999A, "1", '.', "-0.1"},
        {kF64, 0x40934A456D5CFAAD, "-1", '.', "1235"},
        {kF64, 0x7FF8000000000000, "2", '.', "NAN"},
        {kF32, 0x1'42F6E979, "2", '.', "123.46"},  // a 32-bit type takes the low half
        {kRegisterWrite, 3, "0", '.', ""},
        {9, 3, "0", '.', ""},
        // A scaled value is an engineering number: the format gives its decimals, as for a
        // float, instead of placing the decimal point in an integer count.
        {kS16, 0xFB2E, "2", '.', "-12.34", {1, 0}},  // the identity keeps the integer format
        {kS16, 0xFB2E, "2", '.', "-123.40", {0.1, 0}},
        {kU16, 0xFB2E, "2", '.', "369.87", {0.01, -273.15}},
        {kU16, 0xFB2E, "2", ',', "369,87", {0.01, -273.15}},
        {kS16, 1234, "0", '.', "1235", {1, 0.5}},
        {kS16, 1234, "6", '.', "1234.500000", {1, 0.5}},
        {kS16, 5, "-1", '.', "3", {0.5, 0}},  // no format chosen: the picture "0"
        {kL32, 0xFFFFFFFF, "0", '.', "2", {-2, 0}},
        {kUL32, 0xFFFFFFFF, "6", '.', "4294967.295000", {0.001, 0}},
        {kF32, 0x42F6E979, "2", '.', "146.91", {2, -100}},
        {kF32, 0x42F6E979, "3", ',', "61,728", {0.5, 0}},
        {kU16, 1, "0", '.', "100", {100, 0}},  // a coil's state
        {kRegisterWrite, 3, "0", '.', "", {2, 1}},
    };
    for (const auto& c : cases) {
        ReplyResult r;
        r.ioType = c.ioType;
        r.value = c.raw;
        r.status = kReplyGood;
        EXPECT_EQ(ValueText(r, c.format, c.sep, c.scale), c.text)
            << "type " << c.ioType << " raw " << std::hex << c.raw << " format " << c.format
            << " scale " << c.scale.factor << " " << c.scale.offset;
    }
}

TEST(ValueDecoding, SampleTimeIsStartPlusCounterTime) {
    DeviceStr_ slot;
    slot.startTime = makeDateTime(2024, 5, 1, 10, 0, 0, 0);
    slot.counterFrequency = 1'000'000'000;
    slot.channelStartCounter = 7'000'000'000;

    slot.lastRequestCounter = slot.channelStartCounter + 1'500'000'000;
    double t = SampleTime(slot);
    EXPECT_EQ(t, slot.startTime + 0.0000173611);
    const DateTimeParts p = splitDateTime(t);
    EXPECT_EQ((std::array{p.hour, p.minute, p.second, p.millisecond}), (std::array{10, 0, 1, 500}));

    // Whole milliseconds only.
    slot.lastRequestCounter = slot.channelStartCounter + 1'999'999;
    EXPECT_DOUBLE_EQ(SampleTime(slot), slot.startTime + roundDays10(1.0 / 86'400'000));

    // A nanosecond counter after 200 days: d × 1000 exceeds 64 bits.
    slot.lastRequestCounter = slot.channelStartCounter + 200LL * 86'400 * 1'000'000'000;
    EXPECT_DOUBLE_EQ(SampleTime(slot), slot.startTime + 200.0);

    slot.counterFrequency = 0;
    EXPECT_DOUBLE_EQ(SampleTime(slot), slot.startTime);

    // A request counted before the start counter (or never sent) is dated at the start.
    slot.counterFrequency = 1'000'000'000;
    for (int64_t request : {slot.channelStartCounter - 1'000'000, int64_t(0)}) {
        slot.lastRequestCounter = request;
        EXPECT_DOUBLE_EQ(SampleTime(slot), slot.startTime) << request;
    }
}

}  // namespace
}  // namespace tessarin
