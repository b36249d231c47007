/*
 * Runs one table of texts through parseWholeNumber and wholeNumberOr, so both must agree on which
 * texts count as a number.
 */
#include "config/whole_number.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

TEST(WholeNumber, ReadsSignedDecimalIn32Bits) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"60", true, 60},
        {"0060", true, 60},
        {"-1", true, -1},
        {"+5", true, 5},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"abc", false, 0},
        {"", false, 0},
        {"1.5", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {"+-1", false, 0},
        {"$10", false, 0},
    };
    for (const auto& c : cases) {
        int32_t value = 0;
        EXPECT_EQ(parseWholeNumber(c.text, value), c.ok) << c.text;
        // What a failed parse leaves in value is not checked.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
        // No text in the table parses to 24, so a 24 here can only be the fallback.
        EXPECT_EQ(wholeNumberOr(c.text, 24), c.ok ? c.value : 24) << c.text;
    }
}

}  // namespace
}  // namespace tessarin
