/*
 * Keeps the lowest and highest values of an array in levels of ever wider blocks, so that a range
 * query reads few values. append widens the last entry of each level in place, while update
 * rebuilds entries from a changed index on, bottom level first, as each level is made from the one
 * below. Both end with a single entry on the last level. covered_ marks where the summary stops,
 * and range reads later values straight from the array.
 */
#include "charts/min_max_pyramid.h"

#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tessarin {

namespace {

// With unit 64, 70 gives 128 and 64 stays 64.
size_t roundUp(size_t v, size_t unit) {
    return (v + unit - 1) / unit * unit;
}

}  // namespace

// from must not be past to, since to - k is unsigned. The result widens what into already holds,
// so range can chain several scans into one Bounds.
void MinMaxPyramid::scan(const double* y, size_t from, size_t to, Bounds& into) {
    size_t k = from;
#ifdef __SSE2__
    // Two lanes and two registers each way: the compiler keeps a min/max of doubles scalar.
    // min(v, acc) keeps acc where v is NaN, as the scalar form skips NaN.
    if (to - k >= 8) {
        __m128d lo0 = _mm_set1_pd(into.lo), lo1 = lo0, hi0 = _mm_set1_pd(into.hi), hi1 = hi0;
        for (; k + 4 <= to; k += 4) {
            const __m128d a = _mm_loadu_pd(y + k), b = _mm_loadu_pd(y + k + 2);
            lo0 = _mm_min_pd(a, lo0);
            lo1 = _mm_min_pd(b, lo1);
            hi0 = _mm_max_pd(a, hi0);
            hi1 = _mm_max_pd(b, hi1);
        }
        const __m128d l = _mm_min_pd(lo0, lo1), h = _mm_max_pd(hi0, hi1);
        into.add(Bounds{std::min(_mm_cvtsd_f64(l), _mm_cvtsd_f64(_mm_unpackhi_pd(l, l))),
                        std::max(_mm_cvtsd_f64(h), _mm_cvtsd_f64(_mm_unpackhi_pd(h, h)))});
    }
#endif
    for (; k < to; ++k) into.add(y[k]);
}

void MinMaxPyramid::append(const double* y) {
    const size_t i = covered_++;
    const double v = y[i];
    if (levels_.empty()) levels_.emplace_back();
    unsigned shift = kBlockShift;
    for (auto& level : levels_) {
        // Value 128 opens entry 2 on level 0, as 128 >> 6 equals its size, but on level 1 it only
        // widens entry 0.
        if ((i >> shift) == level.size()) level.emplace_back();
        level.back().add(v);
        shift += kFanShift;
    }
    if (levels_.back().size() >= 2) addLevelsWhileWide();
}

void MinMaxPyramid::addLevelsWhileWide() {
    while (levels_.back().size() >= 2) {
        std::vector<Bounds> top((levels_.back().size() + kFan - 1) / kFan);
        // below points into levels_, so it is read in full before push_back, which may move the
        // levels.
        const std::vector<Bounds>& below = levels_.back();
        for (size_t e = 0; e < below.size(); ++e) top[e / kFan].add(below[e]);
        levels_.push_back(std::move(top));
    }
}

void MinMaxPyramid::update(const double* y, size_t n, size_t from) {
    // When 200 covered values shrink to n = 100, a from of 150 becomes 100, and block 1 is scanned
    // again up to there.
    from = std::min({from, covered_, n});
    covered_ = n;
    if (n == 0) {
        levels_.clear();
        return;
    }
    if (levels_.empty()) levels_.emplace_back();
    // Entries that hold only values before `from` stay; the rest is summarised again.
    size_t first = std::min(from / kBlock, levels_[0].size());
    levels_[0].resize(first);
    for (size_t b = first; b * kBlock < n; ++b) {
        Bounds e;
        scan(y, b * kBlock, std::min(n, (b + 1) * kBlock), e);
        levels_[0].push_back(e);
    }
    size_t k = 1;
    for (; levels_[k - 1].size() >= 2; ++k) {
        if (k == levels_.size()) levels_.emplace_back();
        const std::vector<Bounds>& below = levels_[k - 1];
        std::vector<Bounds>& level = levels_[k];
        // An entry stays only if all entries below it stayed: 20 kept blocks leave 2 entries here.
        first = std::min(first / kFan, level.size());
        // Cutting before growing gives the rebuilt entries empty bounds; add can only widen, so
        // old extremes would otherwise remain.
        level.resize(first);
        level.resize((below.size() + kFan - 1) / kFan);
        for (size_t e = first * kFan; e < below.size(); ++e) level[e / kFan].add(below[e]);
    }
    levels_.resize(k);
}

MinMax MinMaxPyramid::range(const double* y, size_t from, size_t to) const {
    Bounds b;
    const size_t summarised = std::min(to, covered_);
    scan(y, std::max(from, summarised), to, b);
    size_t lo = from, hi = summarised;
    if (lo < hi) {
        // The partial blocks at both ends value by value, then from each level the entries
        // up to where the next level's begin, from both ends inwards. Units are powers of
        // two: shifts, not divisions, as this runs for every pixel column.
        const size_t a = std::min(roundUp(lo, kBlock), hi);
        scan(y, lo, a, b);
        lo = a;
        if (lo < hi) {
            const size_t c = hi & ~(kBlock - 1);
            scan(y, c, hi, b);
            hi = c;
        }
        unsigned shift = kBlockShift;
        for (size_t k = 0; lo < hi; ++k) {
            const Bounds* level = levels_[k].data();
            const bool top = k + 1 == levels_.size();
            const size_t nextMask = (size_t(1) << (shift + kFanShift)) - 1;
            // With lo 64, hi 1152 and two more levels above, level 0 adds entries 1 to 7 and 16 to
            // 17, then level 1 adds entry 1 for values 512 to 1023.
            const size_t upTo = top ? hi : std::min((lo + nextMask) & ~nextMask, hi);
            for (size_t e = lo >> shift; e < upTo >> shift; ++e) b.add(level[e]);
            lo = upTo;
            if (lo >= hi) break;
            const size_t downTo = hi & ~nextMask;
            for (size_t e = downTo >> shift; e < hi >> shift; ++e) b.add(level[e]);
            hi = downTo;
            shift += kFanShift;
        }
    }
    // lo is still above hi only when no number was met.
    if (!(b.lo <= b.hi)) return {};
    return {b.lo, b.hi};
}

void MinMaxPyramid::reserve(size_t n) {
    if (levels_.empty()) levels_.emplace_back();
    unsigned shift = kBlockShift;
    for (auto& level : levels_) {
        level.reserve(((n - 1) >> shift) + 1);
        shift += kFanShift;
    }
}

size_t MinMaxPyramid::allocatedBytes() const {
    // sizeof does not evaluate levels_[0], so this also holds with no levels.
    size_t bytes = levels_.capacity() * sizeof(levels_[0]);
    for (const auto& level : levels_) bytes += level.capacity() * sizeof(Bounds);
    return bytes;
}

}  // namespace tessarin
