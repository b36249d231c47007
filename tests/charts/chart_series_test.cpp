#include "charts/chart_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace tessarin {
namespace {

std::vector<double> xs(const ChartSeries& s) {
    return {s.xData(), s.xData() + s.size()};
}

TEST(ChartSeries, OutOfOrderPointLandsInXOrderAfterEqualX) {
    ChartSeries s("A", 1);
    s.append(1.0, 10, 1);
    s.append(3.0, 30, 3);
    s.append(2.0, 20, 2);  // late sample
    s.append(2.0, 21, 4);  // same X: after the one already there
    s.append(0.5, 5, 5);
    EXPECT_EQ(xs(s), (std::vector<double>{0.5, 1.0, 2.0, 2.0, 3.0}));
    EXPECT_EQ(s.y(2), 20);
    EXPECT_EQ(s.y(3), 21);
    EXPECT_EQ(s.pointColour(3), 4u);
    EXPECT_EQ(s.pointColour(0), 5u);
}

// A bulk fill in any order ends exactly as the same points appended one by one.
TEST(ChartSeries, BulkFillEndsAsOneByOneAppends) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, 40);
    ChartSeries oneByOne("A", 0), bulk("A", 0);
    for (int i = 0; i < 50; ++i) {
        oneByOne.append(i, i, 0);
        bulk.append(i, i, 0);
    }
    for (bool sorted : {true, false}) {
        std::vector<double> newX;
        for (int i = 0; i < 200; ++i) newX.push_back(sorted ? 60 + i : pick(rng));
        const size_t first = bulk.extend(newX.size());
        for (size_t i = 0; i < newX.size(); ++i) {
            bulk.xSlots()[first + i] = newX[i];
            bulk.ySlots()[first + i] = 1000 + double(i);
            bulk.colourSlots()[first + i] = uint32_t(i);
            oneByOne.append(newX[i], 1000 + double(i), uint32_t(i));
        }
        bulk.restoreOrder(first);
        ASSERT_EQ(bulk.size(), oneByOne.size());
        for (size_t i = 0; i < bulk.size(); ++i) {
            ASSERT_EQ(bulk.x(i), oneByOne.x(i)) << i;
            ASSERT_EQ(bulk.y(i), oneByOne.y(i)) << i;
            ASSERT_EQ(bulk.pointColour(i), oneByOne.pointColour(i)) << i;
        }
    }
}

// Twenty bytes a point with no room left unused, and the summary under half a byte.
TEST(ChartSeries, HoldsUnderTwentyOneBytesAPointAfterABulkLoad) {
    ChartSeries s("A", 0);
    const size_t first = s.extend(100000);
    std::fill_n(s.ySlots() + first, 100000, 1.0);
    s.restoreOrder(0);
    EXPECT_GE(s.allocatedBytes(), 100000u * 20u);
    EXPECT_LE(s.allocatedBytes(), 100000u * 20u + 100000u / 2);
}

// A series appended point by point, as a logger fills it for days, holds under 21 bytes a
// point with its summary, also just after each step of growth, when most room is unused.
TEST(ChartSeries, HoldsUnderTwentyOneBytesAPointAsItGrows) {
    ChartSeries s("A", 0);
    size_t held = 0;
    while (s.size() < 2'500'000) {
        s.append(double(s.size()), 1, 0);
        if (s.allocatedBytes() == held) continue;
        held = s.allocatedBytes();
        if (s.size() >= 32'768) ASSERT_LE(held, s.size() * 21) << s.size();
    }
}

TEST(ChartSeries, TruncateDropsTheTailAndGivesBackMuchUnusedRoom) {
    ChartSeries s("A", 0);
    const size_t first = s.extend(1000);
    for (size_t i = 0; i < 1000; ++i) s.xSlots()[first + i] = double(i);
    s.truncate(10);
    EXPECT_EQ(xs(s), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_LE(s.allocatedBytes(), 10u * 20u + 64);
    s.truncate(20);  // no growth
    EXPECT_EQ(s.size(), 10u);
}

}  // namespace
}  // namespace tessarin
