#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "charts/chart_series.h"

namespace tessarin {

// Points [begin, end) of a series that a view of X from lower to upper needs: those inside,
// and one more on each side so that lines enter and leave the view.
struct IndexRange {
    size_t begin = 0;
    size_t end = 0;
};
IndexRange visibleIndexRange(const ChartSeries& series, double lower, double upper);

// Consecutive points of one colour that fall into one pixel column: the picture of a line
// through them is the segment from the previous run's last point to first, then the
// vertical extent minY..maxY at that column.
struct ColumnRun {
    size_t first = 0;
    size_t last = 0;
    double minY = 0;
    double maxY = 0;
    uint32_t colour = 0;
    // The first and last points themselves: drawing a run then reads nothing of the series.
    double firstX = 0, firstY = 0, lastX = 0, lastY = 0;
    void takeEnds(const ChartSeries& s) {
        firstX = s.x(first);
        firstY = s.y(first);
        lastX = s.x(last);
        lastY = s.y(last);
    }
};

// Appends to changes every index k >= max(from, 1) of the series whose colour differs from
// that of point k - 1, in ascending order.
void findColourChanges(const ChartSeries& series, size_t from, std::vector<size_t>& changes);

// Walks range column by column: column c holds the X values with
// floor((x - lower) * pixelsPerUnit) == c, its end found by binary search. Calls sink(const
// ColumnRun&) per run, in X order. colourChanges are the series' (findColourChanges from 0), so
// colours need no scan: the work is one search per column plus a look at the series' summary for
// the values in it (O(log n) whatever the column holds), no allocation.
template <typename Emit>
void reduceToColumns(const ChartSeries& series, IndexRange range, double lower,
                     double pixelsPerUnit, const std::vector<size_t>& colourChanges, Emit&& sink);

// --- implementation ---

namespace column_reduction_detail {
// The first index in [from, end) whose (x - lower) * pixelsPerUnit reaches next, or end;
// guess is where it is looked for first.
size_t columnEnd(const double* x, size_t from, size_t end, double lower, double pixelsPerUnit,
                 double next, size_t guess);
}  // namespace column_reduction_detail

template <typename Emit>
void reduceToColumns(const ChartSeries& series, IndexRange range, double lower,
                     double pixelsPerUnit, const std::vector<size_t>& colourChanges, Emit&& sink) {
    using namespace column_reduction_detail;
    const double* x = series.xData();
    const uint32_t* colours = series.colourData();
    auto change = std::upper_bound(colourChanges.begin(), colourChanges.end(), range.begin);
    // The colour is read where it changes only: a read per column would miss the cache at
    // every column of a dense series.
    uint32_t colour = range.begin < range.end ? colours[range.begin] : 0;
    size_t i = range.begin;
    size_t width = 1;  // points in the last column
    while (i < range.end) {
        // Membership by the very expression that places a point, so that each point of a
        // column lands in it when drawn (a boundary in X would round differently).
        const double next = std::floor((x[i] - lower) * pixelsPerUnit) + 1;
        const size_t to = columnEnd(x, i + 1, range.end, lower, pixelsPerUnit, next, i + width);
        width = to - i;
        // A wide column's ends lie far apart in big arrays: ask for what the column after
        // next will read (its end, the block of values there), so that the cache misses of
        // the columns overlap instead of following one another.
        if (width > MinMaxPyramid::kBlock && to + 2 * width < range.end) {
            const size_t ahead = to + 2 * width;
            __builtin_prefetch(x + ahead);
            const double* block = series.yData() + (ahead & ~(MinMaxPyramid::kBlock - 1));
            for (size_t k = 0; k < MinMaxPyramid::kBlock; k += 8) __builtin_prefetch(block + k);
        }
        // One run per colour in the column; colours change rarely (a channel restarted
        // with a new colour).
        size_t from = i;
        while (from < to) {
            for (; change != colourChanges.end() && *change <= from; ++change)
                colour = colours[*change];
            const size_t stop = change != colourChanges.end() && *change < to ? *change : to;
            ColumnRun run;
            const MinMax extent = series.valueRange(from, stop);
            run.minY = extent.min;
            run.maxY = extent.max;
            run.first = from;
            run.last = stop - 1;
            run.colour = colour;
            run.takeEnds(series);
            sink(run);
            from = stop;
        }
        i = to;
    }
}

}  // namespace tessarin
