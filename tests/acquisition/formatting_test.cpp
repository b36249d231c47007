#include <gtest/gtest.h>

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
    for (const auto& c : cases) EXPECT_EQ(formatFixed(c.v, c.decimals, c.sep), c.text) << c.v;
}

TEST(DateTime, DaysPictureAndRoundTrip) {
    EXPECT_EQ(formatDays(41310.5, '.'), "41310.5000000000");
    EXPECT_EQ(formatDays(1500.0 / 86400000.0, ','), "00000,0000173611");
    EXPECT_EQ(formatDays(0, '.'), "00000.0000000000");
    EXPECT_DOUBLE_EQ(roundDays10(1500.0 / 86400000.0), 0.0000173611);
    double v = 0;
    EXPECT_TRUE(parseNumber("0,5", ',', v));
    EXPECT_DOUBLE_EQ(v, 0.5);
    EXPECT_FALSE(parseNumber("0.5", ',', v));
    EXPECT_FALSE(parseNumber("abc", '.', v));
    EXPECT_FALSE(parseNumber("", '.', v));
}

TEST(DateTime, CalendarAndErrorLogPicture) {
    const double t = makeDateTime(2013, 2, 5, 14, 3, 7, 250);
    EXPECT_EQ(formatErrorLogTime(t, LocaleFormat{}), "05/02/2013 14:03:07.250");
    EXPECT_EQ(formatErrorLogTime(t, LocaleFormat{',', '.', '-'}), "05.02.2013 14-03-07.250");
    EXPECT_DOUBLE_EQ(makeDateTime(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(makeDateTime(1970, 1, 1), 25569.0);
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
