#include "charts/reduced_columns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tessarin {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool same(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// What a fresh reduction gives for the series and view.
std::vector<ColumnRun> fresh(const ChartSeries& s, IndexRange r, double lower, double ppu) {
    std::vector<size_t> changes;
    findColourChanges(s, 0, changes);
    std::vector<ColumnRun> runs;
    reduceToColumns(s, r, lower, ppu, changes, [&](const ColumnRun& run) { runs.push_back(run); });
    return runs;
}

void expectSameRuns(const std::vector<ColumnRun>& got, const std::vector<ColumnRun>& want,
                    const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t k = 0; k < got.size(); ++k)
        ASSERT_TRUE(got[k].first == want[k].first && got[k].last == want[k].last &&
                    same(got[k].minY, want[k].minY) && same(got[k].maxY, want[k].maxY) &&
                    got[k].colour == want[k].colour && got[k].firstX == want[k].firstX &&
                    same(got[k].firstY, want[k].firstY) && got[k].lastX == want[k].lastX &&
                    same(got[k].lastY, want[k].lastY))
            << what << ": run " << k << " [" << got[k].first << ", " << got[k].last << "] "
            << got[k].minY << ".." << got[k].maxY << ", not [" << want[k].first << ", "
            << want[k].last << "] " << want[k].minY << ".." << want[k].maxY;
}

// A live chart, 300 columns wide: the view fitted to the whole series at every redraw, or
// (keptUpper) kept from the first point to keptUpper while the series grows into it.
struct LiveView {
    ChartSeries series{"A", 1};
    ReducedColumns columns;
    std::vector<size_t> changes;
    double keptUpper = 0;

    // Reduces as the chart does and checks every run against a fresh reduction.
    void redraw(const std::string& what) {
        changes.clear();
        findColourChanges(series, 0, changes);
        const double lower = series.x(0);
        const double upper = keptUpper > 0 ? keptUpper : series.x(series.size() - 1);
        const double ppu = 300 / (upper - lower);
        const IndexRange r = visibleIndexRange(series, lower, upper);
        expectSameRuns(columns.reduce(series, r, lower, ppu, changes), fresh(series, r, lower, ppu),
                       what);
    }
};

// Values of every kind a live series brings: new extremes at the column ends (a ramp puts
// each column's minimum and maximum at its two ends, so every move of an end drops one),
// many equal values, NaN.
TEST(ReducedColumns, EveryRedrawOfALiveChartEqualsAFreshReduction) {
    struct Case {
        const char* what;
        double (*value)(size_t);
    };
    const Case cases[] = {
        {"noise", [](size_t i) { return std::sin(double(i) * 0.37) * 5 + std::sin(i * 1e-3); }},
        {"ramp", [](size_t i) { return double(i); }},
        {"few values", [](size_t i) { return double((i * 7919) % 3); }},
        {"NaN between", [](size_t i) { return i % 7 == 3 ? kNaN : double((i * 31) % 17); }},
    };
    for (double keptUpper : {0.0, 3010.0})
        for (const Case& c : cases) {
            LiveView view;
            view.keptUpper = keptUpper;
            size_t i = 0;
            for (; i < 30'000; ++i) view.series.append(double(i) * 0.1, c.value(i), 1);
            const std::string what = std::string(c.what) + (keptUpper > 0 ? " kept" : " fitted");
            view.redraw(what);
            // Kept: past its end, too.
            for (int tick = 0; tick < 200; ++tick) {
                view.series.append(double(i) * 0.1, c.value(i), 1);
                ++i;
                view.redraw(what + " tick " + std::to_string(tick));
            }
        }
}

// Whatever changed besides appends, the runs are those of a fresh reduction.
TEST(ReducedColumns, ChangesOtherThanAppendsGiveFreshRuns) {
    const std::vector<std::pair<const char*, std::function<void(ChartSeries&)>>> changes{
        {"late point", [](ChartSeries& s) { s.append(s.x(500) + 0.01, 1e6, 1); }},
        {"new colour", [](ChartSeries& s) { s.append(s.x(s.size() - 1) + 0.1, 3, 2); }},
        {"dropped tail", [](ChartSeries& s) { s.truncate(s.size() - 700); }},
        {"bulk load",
         [](ChartSeries& s) {
             const size_t first = s.extend(2);
             for (size_t k = 0; k < 2; ++k) {
                 s.xSlots()[first + k] = s.x(100) + 0.001 * double(k + 1);
                 s.ySlots()[first + k] = -1e6;
                 s.colourSlots()[first + k] = 1;
             }
             s.restoreOrder(first);
         }},
        {"view far off", [](ChartSeries&) {}},
    };
    for (const auto& [what, change] : changes) {
        LiveView view;
        for (size_t i = 0; i < 20'000; ++i)
            view.series.append(double(i) * 0.1, std::sin(double(i) * 0.37), 1);
        view.redraw(what);
        change(view.series);
        view.redraw(what);
        if (std::string(what) == "view far off") {
            // Zoomed into a quarter: no column is near its last one.
            const double lower = view.series.x(5000), upper = view.series.x(10000);
            const IndexRange r = visibleIndexRange(view.series, lower, upper);
            const auto& got =
                view.columns.reduce(view.series, r, lower, 300 / (upper - lower), view.changes);
            expectSameRuns(got, fresh(view.series, r, lower, 300 / (upper - lower)), what);
        }
    }
}

// A redraw one point later reads the summary for few columns: the reason for the cache.
TEST(ReducedColumns, ALiveRedrawLooksUpFewColumns) {
    LiveView view;
    size_t i = 0;
    for (; i < 100'000; ++i) view.series.append(double(i) * 0.1, std::sin(double(i) * 0.37), 1);
    view.redraw("first");
    EXPECT_GT(view.columns.lookedUp(), 290u);
    view.series.append(double(i) * 0.1, 0, 1);
    view.redraw("one point later");
    EXPECT_LT(view.columns.lookedUp(), 30u);
}

}  // namespace
}  // namespace tessarin
