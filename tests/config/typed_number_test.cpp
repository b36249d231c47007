#include "config/typed_number.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tessarin {
namespace {

// What a person types into a number field, read under either usual decimal separator: '.'
// and ',' alike, one of them at most.
TEST(TypedNumber, EitherSeparatorUnderEitherLocale) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"0.5", true, 0.5},      {"0,5", true, 0.5},
        {",5", true, 0.5},       {"5.", true, 5},
        {"5,", true, 5},         {"0,010", true, 0.01},
        {"-1,5e3", true, -1500}, {"+0.25", true, 0.25},
        {" 12,5\t", true, 12.5}, {"9999999", true, 9999999},
        {"0,5.5", false, 0},     {"1.000,5", false, 0},
        {"1,000,000", false, 0}, {"0..5", false, 0},
        {"0,,5", false, 0},      {"", false, 0},
        {",", false, 0},         {"+", false, 0},
        {"+-1", false, 0},       {"1 5", false, 0},
        {"abc", false, 0},       {"0;5", false, 0},
    };
    for (const char separator : {'.', ','}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.text) + " with '" + separator + "'");
            double v = -7;
            EXPECT_EQ(parseTypedNumber(c.text, separator, v), c.ok);
            EXPECT_DOUBLE_EQ(v, c.ok ? c.value : -7);  // untouched when refused
        }
    }
    // A locale with a separator of its own keeps both usual ones.
    double v = 0;
    EXPECT_TRUE(parseTypedNumber("2'5", '\'', v));
    EXPECT_DOUBLE_EQ(v, 2.5);
    EXPECT_TRUE(parseTypedNumber("2,5", '\'', v));
    EXPECT_DOUBLE_EQ(v, 2.5);
}

}  // namespace
}  // namespace tessarin
