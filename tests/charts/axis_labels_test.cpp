/*
 * Checks the text and spacing of axis labels: dates and numbers written by a picture string, and
 * the distance between ticks for a given span and tick count. Times are in days, so a millisecond
 * is 1/86,400,000.
 */
#include "charts/axis_labels.h"

#include <gtest/gtest.h>

#include "acquisition/date_time.h"

namespace tessarin {
namespace {

TEST(AxisLabels, DateTimePictures) {
    const double t = makeDateTime(2024, 3, 7, 9, 5, 4, 32);
    struct Case {
        const char* picture;
        const char* text;
    };
    // The same mm is minutes after hh (05) and the month between dd and yyyy (03). Single letters
    // leave out the leading zero, and quoted text is copied without its quotes.
    const Case cases[] = {
        {"hh:mm:ss:zzz\rdd.mm.yyyy", "09:05:04:032\r07.03.2024"},
        {"hh:mm:ss", "09:05:04"},
        {"d.m.yy h:nn", "7.3.24 9:05"},
        {"yyyy-mm-dd 'at' hh", "2024-03-07 at 09"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatDateTimePicture(t, c.picture), c.text) << c.picture;
}

TEST(AxisLabels, NumberPictures) {
    struct Case {
        double value;
        const char* picture;
        char separator;
        const char* text;
    };
    // A value that rounds to zero loses its minus sign. With ',' as the decimal separator
    // thousands are grouped by '.', and -1234.5 rounds away from zero to -1.235.
    const Case cases[] = {
        {4.98, "0.00", '.', "4.98"},
        {-0.001, "0.00", '.', "0.00"},
        {1234567, "#,#", '.', "1,234,567"},
        {-1234.5, "#,#", ',', "-1.235"},
        {999, "#,#", '.', "999"},
        {0.25, "", ',', "0,25"},
        {3, "0", '.', "3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatNumberPicture(c.value, c.picture, c.separator), c.text) << c.picture;
}

TEST(AxisLabels, TickStepsAreWholeClockUnitsFromYearsToMilliseconds) {
    constexpr double ms = 1.0 / 86'400'000;
    // 840 ms over 6 ticks is 140 ms each, which goes up to the next round step, 200. Likewise
    // 14600 days over 5 is 2920, which goes up to ten years of 365 days.
    EXPECT_DOUBLE_EQ(dateTimeTickStep(840 * ms, 6), 200 * ms);
    EXPECT_DOUBLE_EQ(dateTimeTickStep(1.0 / 24, 6), 600000 * ms);  // an hour: 10 minutes
    EXPECT_DOUBLE_EQ(dateTimeTickStep(3, 6), 12.0 / 24);
    EXPECT_DOUBLE_EQ(dateTimeTickStep(365 * 40, 5), 10 * 365);
    // The span is less than a tenth of a millisecond, yet the step must stay above zero, or ticks
    // would never advance.
    EXPECT_GT(dateTimeTickStep(1e-9, 6), 0);
}

}  // namespace
}  // namespace tessarin
