#include "charts/live_key_range.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace tessarin {
namespace {

// Fed like a live chart with an hour and with a day of history: the data's end moves by a
// step per redraw. The range always shows all of it, leaves little room, and stays the same
// between its rare moves.
TEST(LiveKeyRange, GrowingDataKeepsTheRangeUntilItIsOutgrown) {
    for (double span : {1.0 / 24, 1.0}) {
        SCOPED_TRACE(span);
        const double lower = 46000.25, step = 0.1 / 86400;
        KeyRange shown = followKeyRange(nullptr, {lower, lower + span});
        EXPECT_EQ(shown, (KeyRange{lower, lower + span}));
        std::set<std::pair<double, double>> distinct;
        double upper = lower + span;
        const int ticks = int(span * 0.1 / step);
        for (int t = 0; t < ticks; ++t) {
            upper += step;
            shown = followKeyRange(&shown, {lower, upper});
            ASSERT_EQ(shown.lower, lower);
            ASSERT_GE(shown.upper, upper);
            ASSERT_LE(shown.upper - upper, (upper - lower) * 0.05 + step);
            distinct.insert({shown.lower, shown.upper});
        }
        // 10 % of growth in a few moves, not one per step.
        EXPECT_LE(distinct.size(), 15u);
    }
}

TEST(LiveKeyRange, DataThatDidNotGrowAtItsEndIsFittedExactly) {
    const KeyRange last{100, 110};
    struct Case {
        const char* what;
        KeyRange fit;
        KeyRange expected;
    };
    const Case cases[] = {
        {"the same data", {100, 110}, last},     {"nearly all of it", {100, 109.9}, last},
        {"another start", {99, 105}, {99, 105}}, {"a later start", {101, 110}, {101, 110}},
        {"cut back", {100, 104}, {100, 104}},    {"a single point", {100, 100}, {100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(followKeyRange(&last, c.fit), c.expected);
    }
}

}  // namespace
}  // namespace tessarin
