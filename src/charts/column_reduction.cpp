#include "charts/column_reduction.h"

#include <algorithm>

namespace tessarin {

IndexRange visibleIndexRange(const ChartSeries& series, double lower, double upper) {
    const double* x = series.xData();
    const size_t n = series.size();
    size_t begin = std::lower_bound(x, x + n, lower) - x;
    size_t end = std::upper_bound(x + begin, x + n, upper) - x;
    if (begin > 0) --begin;
    if (end < n) ++end;
    return {begin, end};
}

void findColourChanges(const ChartSeries& series, size_t from, std::vector<size_t>& changes) {
    const uint32_t* c = series.colourData();
    for (size_t k = std::max<size_t>(from, 1); k < series.size(); ++k)
        if (c[k] != c[k - 1]) changes.push_back(k);
}

namespace column_reduction_detail {

size_t columnEnd(const double* x, size_t from, size_t end, double lower, double pixelsPerUnit,
                 double next, size_t guess) {
    // Monotonic in x, as rounded subtraction and multiplication are.
    auto before = [&](double v) { return (v - lower) * pixelsPerUnit < next; };
    // The end lies in (lo, hi]: x[from - 1] is the column's first point, past the range is not.
    size_t lo = from - 1, hi = end;
    // Evenly sampled series put about as many points in each column: look there first and
    // gallop from it either way, so that a column's cost does not grow with its width.
    if (guess > from && guess < end) {
        if (before(x[guess - 1])) {
            if (!before(x[guess])) return guess;
            lo = guess;
        } else {
            hi = guess - 1;
            size_t step = 1;
            while (hi - lo > step && !before(x[hi - step])) {
                hi -= step;
                step *= 2;
            }
            if (hi - lo > step) lo = hi - step;
            return std::partition_point(x + lo + 1, x + hi, before) - x;
        }
    }
    size_t step = 1;
    while (lo + step < end && before(x[lo + step])) {
        lo += step;
        step *= 2;
    }
    hi = std::min(end, lo + step);
    return std::partition_point(x + lo + 1, x + hi, before) - x;
}

}  // namespace column_reduction_detail

}  // namespace tessarin
