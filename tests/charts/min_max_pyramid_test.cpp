#include "charts/min_max_pyramid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "charts/chart_series.h"

namespace tessarin {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr size_t kBlock = MinMaxPyramid::kBlock, kFan = MinMaxPyramid::kFan;

// Looked at one by one: the extent the summary must give.
MinMax bruteForce(const ChartSeries& s, size_t from, size_t to) {
    MinMax m;
    for (size_t i = from; i < to; ++i) {
        const double v = s.y(i);
        if (std::isnan(v)) continue;
        if (std::isnan(m.min) || v < m.min) m.min = v;
        if (std::isnan(m.max) || v > m.max) m.max = v;
    }
    return m;
}

bool same(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Every range between indices at and around block and level borders, both ends, and a few
// random ones.
void expectEveryRangeAsBruteForce(const ChartSeries& s, const std::string& what) {
    const size_t n = s.size();
    std::set<size_t> ends{0, n, n / 2, n > 0 ? n - 1 : 0};
    for (size_t unit = kBlock; unit <= n * kFan; unit *= kFan)
        for (size_t k : {size_t(1), size_t(3), n / unit})
            for (long d : {-1L, 0L, 1L}) {
                const long at = long(k * unit) + d;
                if (at >= 0 && size_t(at) <= n) ends.insert(size_t(at));
            }
    std::mt19937 rng(11);
    for (int r = 0; r < 30 && n > 0; ++r) ends.insert(rng() % (n + 1));
    for (size_t from : ends)
        for (size_t to : ends) {
            if (to < from) continue;
            const MinMax want = bruteForce(s, from, to), got = s.valueRange(from, to);
            ASSERT_TRUE(same(got.min, want.min) && same(got.max, want.max))
                << what << ": [" << from << ", " << to << ") of " << n << " gives " << got.min
                << ".." << got.max << ", not " << want.min << ".." << want.max;
        }
}

// A value that puts its extremes at different places in every block and level.
double wave(size_t i) {
    return std::sin(double(i) * 0.0137) * 100 + double((i * 7919) % 211) - 105;
}

// Each case builds a series the way the program does (appends as samples arrive, late
// samples, bulk loads as stored data is read back, dropped slots), then every range is
// checked against a look at each point.
TEST(MinMaxPyramid, RangesEqualBruteForceHoweverTheSeriesWasBuilt) {
    const size_t level2 = kBlock * kFan * kFan;
    struct Case {
        const char* what;
        std::function<void(ChartSeries&)> build;
    };
    auto appendRange = [](ChartSeries& s, size_t from, size_t to, double (*value)(size_t)) {
        for (size_t i = from; i < to; ++i) s.append(double(i), value(i), 1);
    };
    auto bulk = [](ChartSeries& s, size_t count, bool shuffled, double (*value)(size_t)) {
        const size_t base = s.size(), first = s.extend(count);
        for (size_t k = 0; k < count; ++k) {
            // Shuffled: every third new point lies before all the old ones.
            const size_t i = base + k;
            s.xSlots()[first + k] = shuffled && k % 3 == 0 ? -double(i) : double(i);
            s.ySlots()[first + k] = value(i);
            s.colourSlots()[first + k] = 1;
        }
        s.restoreOrder(first);
    };
    auto withNaN = [](size_t i) { return i % 5 == 2 ? kNaN : wave(i); };
    // A whole block and more of NaN, and a value far out just after it.
    auto nanRun = [](size_t i) { return i >= 100 && i < 300 ? kNaN : i == 300 ? 1e9 : wave(i); };
    const std::vector<Case> cases{
        {"one point", [&](ChartSeries& s) { appendRange(s, 0, 1, wave); }},
        {"one block less one", [&](ChartSeries& s) { appendRange(s, 0, kBlock - 1, wave); }},
        {"one block", [&](ChartSeries& s) { appendRange(s, 0, kBlock, wave); }},
        {"one block and one", [&](ChartSeries& s) { appendRange(s, 0, kBlock + 1, wave); }},
        {"three levels and three", [&](ChartSeries& s) { appendRange(s, 0, level2 + 3, wave); }},
        {"four levels", [&](ChartSeries& s) { appendRange(s, 0, level2 * kFan + 17, wave); }},
        {"late samples",
         [&](ChartSeries& s) {
             appendRange(s, 0, level2 + 5, wave);
             s.append(10.5, 1e6, 1);
             s.append(kBlock * 3 + 0.5, -1e6, 1);
         }},
        {"bulk after appends, in order",
         [&](ChartSeries& s) {
             appendRange(s, 0, kBlock + 7, wave);
             bulk(s, level2, false, wave);
         }},
        {"bulk after appends, out of order",
         [&](ChartSeries& s) {
             appendRange(s, 0, kBlock * 5 + 7, wave);
             bulk(s, level2, true, wave);
         }},
        {"bulk, slots dropped, in order",
         [&](ChartSeries& s) {
             appendRange(s, 0, 30, wave);
             const size_t first = s.extend(level2);
             for (size_t k = 0; k < level2 / 2; ++k) {
                 s.xSlots()[first + k] = double(30 + k);
                 s.ySlots()[first + k] = wave(k);
                 s.colourSlots()[first + k] = 1;
             }
             s.truncate(first + level2 / 2);
             s.restoreOrder(first);
         }},
        {"appends after a bulk",
         [&](ChartSeries& s) {
             bulk(s, kBlock * kFan + 9, false, wave);
             appendRange(s, s.size(), s.size() + level2, wave);
         }},
        {"truncated mid-block",
         [&](ChartSeries& s) {
             appendRange(s, 0, level2, wave);
             s.truncate(kBlock * 9 + 5);
         }},
        {"NaN here and there", [&](ChartSeries& s) { appendRange(s, 0, level2 + 3, withNaN); }},
        {"NaN over whole blocks",
         [&](ChartSeries& s) { appendRange(s, 0, kBlock * kFan + 3, nanRun); }},
        {"NaN over whole blocks, bulk", [&](ChartSeries& s) { bulk(s, 700, false, nanRun); }},
        {"nothing but NaN",
         [&](ChartSeries& s) { appendRange(s, 0, kBlock * 3, [](size_t) { return kNaN; }); }},
    };
    for (const Case& c : cases) {
        ChartSeries s("A", 1);
        c.build(s);
        expectEveryRangeAsBruteForce(s, c.what);
    }
}

// Values added behind the summary's back (a bulk load not yet put in order) are still
// counted, one by one.
TEST(MinMaxPyramid, ValuesPastTheSummaryAreReadOneByOne) {
    std::vector<double> y;
    MinMaxPyramid p;
    for (size_t i = 0; i < kBlock * 3; ++i) {
        y.push_back(wave(i));
        p.append(y.data());
    }
    y.push_back(-1e9);
    y.push_back(1e9);
    EXPECT_EQ(p.covered(), kBlock * 3);
    const MinMax m = p.range(y.data(), 5, y.size());
    EXPECT_EQ(m.min, -1e9);
    EXPECT_EQ(m.max, 1e9);
    p.update(y.data(), y.size(), kBlock * 3);
    EXPECT_EQ(p.range(y.data(), 0, y.size() - 1).min, -1e9);
}

}  // namespace
}  // namespace tessarin
