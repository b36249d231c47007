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
    // Evenly sampled series put as many points in each column: try that first.
    if (guess > from && guess < end && before(x[guess - 1]) && !before(x[guess])) return guess;
    // Otherwise gallop from the guess, or from the start if the column is shorter.
    size_t lo = from;
    if (guess > from && guess < end && before(x[guess - 1])) lo = guess - 1;
    size_t step = 1;
    while (lo + step < end && before(x[lo + step])) {
        lo += step;
        step *= 2;
    }
    const size_t hi = std::min(end, lo + step + 1);
    return std::partition_point(x + lo, x + hi, before) - x;
}

}  // namespace column_reduction_detail

}  // namespace tessarin
