#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>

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
};

// Walks range column by column: column c holds the X values in
// [lower + c / pixelsPerUnit, lower + (c + 1) / pixelsPerUnit), its end found by binary
// search. Calls sink(const ColumnRun&) per run, in X order. The work is one search per
// column plus a scan of Y and colour of the points in it, no allocation.
template <typename Emit>
void reduceToColumns(const ChartSeries& series, IndexRange range, double lower,
                     double pixelsPerUnit, Emit&& sink);

// --- implementation ---

namespace column_reduction_detail {
size_t columnEnd(const double* x, size_t from, size_t end, double boundary);
// Min and max of y[from, to); also whether every colour there equals colours[from].
void scanColumn(const double* y, const uint32_t* colours, size_t from, size_t to, double& minY,
                double& maxY, bool& oneColour);
}  // namespace column_reduction_detail

template <typename Emit>
void reduceToColumns(const ChartSeries& series, IndexRange range, double lower,
                     double pixelsPerUnit, Emit&& sink) {
    using namespace column_reduction_detail;
    const double* x = series.xData();
    const double* y = series.yData();
    const uint32_t* colours = series.colourData();
    size_t i = range.begin;
    while (i < range.end) {
        const double column = std::floor((x[i] - lower) * pixelsPerUnit);
        const double boundary = lower + (column + 1) / pixelsPerUnit;
        size_t to = columnEnd(x, i + 1, range.end, boundary);
        // A boundary that rounds onto x[i] must still move on.
        if (to <= i) to = i + 1;
        ColumnRun run;
        bool oneColour = true;
        scanColumn(y, colours, i, to, run.minY, run.maxY, oneColour);
        if (oneColour) {
            run.first = i;
            run.last = to - 1;
            run.colour = colours[i];
            sink(run);
        } else {
            // Colours change rarely (a channel restarted with a new colour): split by colour.
            size_t from = i;
            while (from < to) {
                size_t stop = from + 1;
                while (stop < to && colours[stop] == colours[from]) ++stop;
                ColumnRun part;
                bool same = true;
                scanColumn(y, colours, from, stop, part.minY, part.maxY, same);
                part.first = from;
                part.last = stop - 1;
                part.colour = colours[from];
                sink(part);
                from = stop;
            }
        }
        i = to;
    }
}

}  // namespace tessarin
