#include "charts/column_reduction.h"

#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

void scanColumn(const double* y, size_t from, size_t to, double& minY, double& maxY) {
    double lo = y[from], hi = y[from];
    size_t k = from + 1;
#ifdef __SSE2__
    // Two lanes and two registers each way: the compiler keeps a min/max of doubles scalar,
    // and a dense column holds hundreds of points. min(v, acc) keeps acc where v is NaN,
    // as the scalar form below skips NaN.
    if (to - k >= 8) {
        __m128d lo0 = _mm_set1_pd(lo), lo1 = lo0, hi0 = lo0, hi1 = lo0;
        for (; k + 4 <= to; k += 4) {
            const __m128d a = _mm_loadu_pd(y + k), b = _mm_loadu_pd(y + k + 2);
            lo0 = _mm_min_pd(a, lo0);
            lo1 = _mm_min_pd(b, lo1);
            hi0 = _mm_max_pd(a, hi0);
            hi1 = _mm_max_pd(b, hi1);
        }
        const __m128d l = _mm_min_pd(lo0, lo1), h = _mm_max_pd(hi0, hi1);
        lo = std::min(_mm_cvtsd_f64(l), _mm_cvtsd_f64(_mm_unpackhi_pd(l, l)));
        hi = std::max(_mm_cvtsd_f64(h), _mm_cvtsd_f64(_mm_unpackhi_pd(h, h)));
    }
#endif
    for (; k < to; ++k) {
        lo = y[k] < lo ? y[k] : lo;
        hi = y[k] > hi ? y[k] : hi;
    }
    minY = lo;
    maxY = hi;
}

}  // namespace column_reduction_detail

}  // namespace tessarin
