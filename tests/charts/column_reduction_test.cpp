#include "charts/column_reduction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tessarin {
namespace {

// Runs cover every point of the range once, in order; each run is the whole of its column
// in one colour, and its extent is that of its points. Columns of 5 and 6 points take
// turns, so the search for a column's end starts both before and after it.
TEST(ColumnReduction, RunsCoverEveryPointWithItsColumnExtent) {
    ChartSeries s("A", 1);
    for (int i = 0; i < 1000; ++i) s.append(i * 0.37, (i * 7919) % 101 - 50.0, i < 610 ? 1 : 2);
    s.append(200, 999, 3);  // a single differently coloured point inside a column
    const double lower = 10, upper = 300, ppu = 0.5;  // two units a column
    const IndexRange r = visibleIndexRange(s, lower, upper);
    EXPECT_LT(s.x(r.begin), lower);
    EXPECT_GT(s.x(r.end - 1), upper);
    size_t next = r.begin;
    int splitColumns = 0;
    std::vector<size_t> changes;
    findColourChanges(s, 0, changes);
    EXPECT_EQ(changes.size(), 3u);  // to the point at X 200, back, and at 610
    reduceToColumns(s, r, lower, ppu, changes, [&](const ColumnRun& run) {
        ASSERT_EQ(run.first, next);
        ASSERT_LE(run.first, run.last);
        const double column = std::floor((s.x(run.first) - lower) * ppu);
        EXPECT_EQ(std::floor((s.x(run.last) - lower) * ppu), column);
        double lo = s.y(run.first), hi = lo;
        for (size_t i = run.first; i <= run.last; ++i) {
            EXPECT_EQ(s.pointColour(i), run.colour);
            lo = std::min(lo, s.y(i));
            hi = std::max(hi, s.y(i));
        }
        EXPECT_EQ(run.minY, lo);
        EXPECT_EQ(run.maxY, hi);
        // A run ends with its column, or where the colour changes.
        if (run.last + 1 < r.end && s.pointColour(run.last + 1) == run.colour)
            EXPECT_NE(std::floor((s.x(run.last + 1) - lower) * ppu), column) << run.last;
        if (run.first > r.begin && run.last + 1 < r.end &&
            std::floor((s.x(run.first - 1) - lower) * ppu) == column)
            ++splitColumns;
        next = run.last + 1;
    });
    EXPECT_EQ(next, r.end);
    EXPECT_GE(splitColumns, 2);  // the colour change at 610 and the point at X 200
}

// A column of many points: the extremes are found wherever they lie, the first and last
// points and the tail after a multiple of four included.
TEST(ColumnReduction, ExtentOfALongColumnWhereverItsExtremesLie) {
    for (size_t n : {9u, 10u, 13u, 40u}) {
        for (size_t at = 0; at < n; ++at) {
            ChartSeries s("A", 1);
            for (size_t i = 0; i < n; ++i)
                s.append(double(i), i == at ? -7 : i == (at + 5) % n ? 9 : double(i % 3), 1);
            int runs = 0;
            reduceToColumns(s, {0, n}, 0, 1e-3, {}, [&](const ColumnRun& run) {
                ++runs;
                EXPECT_EQ(run.minY, -7) << n << " " << at;
                EXPECT_EQ(run.maxY, 9) << n << " " << at;
            });
            EXPECT_EQ(runs, 1);
        }
    }
}

TEST(ColumnReduction, EmptyAndOnePointRanges) {
    ChartSeries s("A", 1);
    EXPECT_EQ(visibleIndexRange(s, 0, 1).end, 0u);
    s.append(5, 1, 1);
    const IndexRange r = visibleIndexRange(s, 0, 1);
    int runs = 0;
    reduceToColumns(s, r, 0, 100, {}, [&](const ColumnRun& run) {
        ++runs;
        EXPECT_EQ(run.first, 0u);
    });
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace tessarin
