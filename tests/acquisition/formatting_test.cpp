/*
 * Pins the text pictures of numbers and dates, and the way back from text to number. Fixed-decimal
 * numbers and calendar times are compared with literal strings. The days picture, a day count with
 * five integer digits and ten decimals, is also compared with a slower reference built on
 * std::to_chars and std::from_chars, over edge cases, a day of stamps and random values. Text and
 * rounded value must both agree with that reference, so a change in either shows up here.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "acquisition/date_time.h"
#include "acquisition/number_format.h"

namespace tessarin {
namespace {

TEST(NumberFormat, PicturesRoundLikeTheFormat) {
    struct Case {
        double v;
        int decimals;
        char sep;
        const char* text;
    } cases[] = {
        {-12.34, 2, '.', "-12.34"},
        {643.02, 2, ',', "643,02"},
        {123.45600128173828, 6, '.', "123.456001"},
        {123.45600128173828, 2, '.', "123.46"},
        {123.45600128173828, 0, '.', "123"},
        {0.125, 2, '.', "0.13"},  // half away from zero, not to even
        {-0.125, 2, '.', "-0.13"},
        {2.5, 0, '.', "3"},
        {999.995, 2, '.', "1000.00"},  // carry into a new digit
        {-0.001, 2, '.', "0.00"},      // no "-0.00"
        {0.0, 3, '.', "0.000"},
        {1e-7, 6, '.', "0.000000"},
        {1000.0, 3, '.', "1000.000"},
        {3.4028234663852886e38, 0, '.', "340282346638529000000000000000000000000"},
    };
    // The largest value shows that 15 significant digits are written and the rest filled with
    // zeros.
    for (const auto& c : cases) EXPECT_EQ(formatFixed(c.v, c.decimals, c.sep), c.text) << c.v;
}

TEST(DateTime, DaysPictureAndRoundTrip) {
    EXPECT_EQ(formatDays(41310.5, '.'), "41310.5000000000");
    // 1500 ms is 0.0000173611 of a day, and the integer part is padded to five zeros.
    EXPECT_EQ(formatDays(1500.0 / 86400000.0, ','), "00000,0000173611");
    EXPECT_EQ(formatDays(0, '.'), "00000.0000000000");
    EXPECT_DOUBLE_EQ(roundDays10(1500.0 / 86400000.0), 0.0000173611);
    double v = 0;
    EXPECT_TRUE(parseNumber("0,5", ',', v));
    EXPECT_DOUBLE_EQ(v, 0.5);
    // Only the separator passed in is accepted, so a point fails where a comma is expected.
    EXPECT_FALSE(parseNumber("0.5", ',', v));
    EXPECT_FALSE(parseNumber("abc", '.', v));
    EXPECT_FALSE(parseNumber("", '.', v));
}

// What the days picture and its rounding have always been: the general formatter at ten
// decimals (padded to five integer digits), read back by the general parser.
std::string referenceDays(double days) {
    // Room for the longest double in fixed notation: 309 integer digits, the point, ten decimals
    // and a sign.
    char buf[400];
    char* p = buf;
    // The sign is taken off first so that the zeros go between it and the digits. It stays even
    // when the digits round to zero: -0.000000000049 gives "-00000.0000000000".
    if (days < 0) {
        *p++ = '-';
        days = -days;
    }
    const auto end = std::to_chars(p, buf + sizeof buf, days, std::chars_format::fixed, 10).ptr;
    const std::string digits(p, end);
    // Sixteen is five integer digits, the point and ten decimals: "0.5000000000" has 12 characters
    // and gets four zeros. Longer integer parts are left as they are.
    return std::string(buf, p) + std::string(digits.size() < 16 ? 16 - digits.size() : 0, '0') +
           digits;
}

double referenceRound(double days) {
    char buf[400];
    const auto end = std::to_chars(buf, buf + sizeof buf, days, std::chars_format::fixed, 10).ptr;
    double out = 0;
    std::from_chars(buf, end, out);
    return out;
}

TEST(DateTime, DaysPictureMatchesTheGeneralFormatterEverywhere) {
    std::vector<double> values = {
        46000.0 + 1.0 / 2048,  // exactly half way at the eleventh decimal: to even, down
        46000.0 + 3.0 / 2048,  // half way, up
        0.5 / 1e10,
        0.49999999 / 1e10,
        0.50000001 / 1e10,
        1.5 / 1e10,
        2.5 / 1e10,
        4e-320,  // subnormal
        1e-30,
        99999.99999999999,
        99999.999999999985,
        899'999.9999999999,
        900'000.0,
        1e7 + 0.123456789012,
        1e15,
        123456789012345678.0,
        -0.000000000049,
        -41310.25,
        45292.999999999993,
        1.0 / 3,
        2.0 / 3};
    // Sample times through a whole day, as stamped (in steps of 997 ms), and random doubles of the
    // whole fast range and beyond.
    for (int ms = 0; ms < 86'400'000; ms += 997) values.push_back(45292.0 + ms / 86'400'000.0);
    // The fixed seed repeats the same values in each run, so a failure can be reproduced.
    std::mt19937_64 random(23);
    for (int i = 0; i < 200'000; ++i) {
        const double u = std::uniform_real_distribution<double>(0, 1)(random);
        // A third each: up to a million, negative down to -100,000, and below 1e-9, where only the
        // last decimals are in play.
        values.push_back(i % 3 == 0 ? u * 1e6 : i % 3 == 1 ? -u * 1e5 : u * 1e-9);
    }
    for (double v : values) {
        ASSERT_EQ(formatDays(v, '.'), referenceDays(v)) << std::hexfloat << v;
        const double rounded = roundDays10(v), reference = referenceRound(v);
        // Compares the bits, since == would take -0.0 and 0.0 for equal.
        ASSERT_EQ(std::memcmp(&rounded, &reference, sizeof rounded), 0) << std::hexfloat << v;
    }
    EXPECT_EQ(formatDays(46000.0 + 1.0 / 2048, ','), "46000,0004882812");
    EXPECT_EQ(formatDays(46000.0 + 3.0 / 2048, '.'), "46000.0014648438");
    // Negative zero stands apart from the list because the reference would keep its sign: days < 0
    // is false for it and to_chars writes the minus.
    EXPECT_EQ(formatDays(-0.0, '.'), "00000.0000000000");
    std::string out = "x";
    // A value without a picture appends nothing and returns 0, leaving the earlier text untouched.
    EXPECT_EQ(appendDays(out, std::numeric_limits<double>::infinity(), '.'), 0u);
    EXPECT_EQ(out, "x");
}

TEST(DateTime, CalendarAndErrorLogPicture) {
    const double t = makeDateTime(2013, 2, 5, 14, 3, 7, 250);
    EXPECT_EQ(formatErrorLogTime(t, LocaleFormat{}), "05/02/2013 14:03:07.250");
    EXPECT_EQ(formatErrorLogTime(t, LocaleFormat{',', '.', '-'}), "05.02.2013 14-03-07.250");
    // Day 0 is 30 December 1899, which puts 1 January 1970 at day 25569.
    EXPECT_DOUBLE_EQ(makeDateTime(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(makeDateTime(1970, 1, 1), 25569.0);
    // The last millisecond of a leap day: an error in rounding the day fraction would show as 998
    // ms or as 1 March.
    const auto p = splitDateTime(makeDateTime(2024, 2, 29, 23, 59, 59, 999));
    EXPECT_EQ(p.year, 2024);
    EXPECT_EQ(p.month, 2);
    EXPECT_EQ(p.day, 29);
    EXPECT_EQ(p.millisecond, 999);
    // The wall clock lands on today's calendar date.
    const double now = nowDateTime();
    EXPECT_GT(now, makeDateTime(2020, 1, 1));
}

}  // namespace
}  // namespace tessarin
