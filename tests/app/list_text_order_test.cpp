#include "app/list_text_order.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

int sign(int v) {
    return (v > 0) - (v < 0);
}

TEST(ListTextOrder, BytesWithOnlyLatinLettersFoldedAndPrefixesFirst) {
    const struct {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"10", "9", -1},    // numbers compare as text
        {"10", "100", -1},  // a prefix comes first
        {"100", "9", -1},
        {"Pump", "PUMP", 0},  // a-z fold to upper case
        {"pump", "Pumq", -1},
        {"_a", "_A", 0},
        {"[", "a", 1},                // '[' (0x5B) sorts after 'A' (0x41), so after folded 'a'
        {"\xC3\xA9", "\xC3\x89", 1},  // bytes outside a-z are not folded
        {"", "", 0},
        {"", "x", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(sign(compareListTexts(c.a, c.b)), c.expected);
        EXPECT_EQ(sign(compareListTexts(c.b, c.a)), -c.expected);
    }
}

}  // namespace
}  // namespace tessarin
