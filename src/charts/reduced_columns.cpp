#include "charts/reduced_columns.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessarin {

namespace {

// Farther moves of a column's ends than this many points are looked up in the summary.
constexpr size_t kNear = 16;
// How many columns ahead the values near a column end are asked for: a DRAM miss takes as
// long as the work of several columns.
constexpr size_t kAhead = 8;

size_t distance(size_t a, size_t b) {
    return a > b ? a - b : b - a;
}

// The extent of run's points from that of old, which covers nearly the same ones: false when
// a point that left was one of old's extremes, as then only a look at the rest can tell.
bool correctExtent(const double* y, const ColumnRun& old, ColumnRun& run) {
    if (run.last < old.first || run.first > old.last ||
        distance(run.first, old.first) + distance(run.last, old.last) > kNear)
        return false;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    double lo = std::isnan(old.minY) ? kInf : old.minY;
    double hi = std::isnan(old.maxY) ? -kInf : old.maxY;
    auto left = [&](size_t from, size_t to) {
        for (size_t k = from; k < to; ++k)
            if (y[k] == lo || y[k] == hi) return false;
        return true;
    };
    if (!left(old.first, run.first) || !left(run.last + 1, old.last + 1)) return false;
    auto came = [&](size_t from, size_t to) {
        for (size_t k = from; k < to; ++k) {
            lo = y[k] < lo ? y[k] : lo;
            hi = y[k] > hi ? y[k] : hi;
        }
    };
    came(run.first, old.first);
    came(old.last + 1, run.last + 1);
    const bool none = !(lo <= hi);
    run.minY = none ? std::numeric_limits<double>::quiet_NaN() : lo;
    run.maxY = none ? std::numeric_limits<double>::quiet_NaN() : hi;
    return true;
}

}  // namespace

const std::vector<ColumnRun>& ReducedColumns::reduce(const ChartSeries& series, IndexRange range,
                                                     double lower, double pixelsPerUnit,
                                                     const std::vector<size_t>& colourChanges) {
    // One colour over the range: no change after its first point and before its end.
    const auto change = std::upper_bound(colourChanges.begin(), colourChanges.end(), range.begin);
    const bool oneColour = change == colourChanges.end() || *change >= range.end;
    lookedUp_ = 0;
    const bool same = oneColour && oneColour_ && shape_ == series.shape();
    if (same && !runs_.empty() && lower == lower_ && pixelsPerUnit == pixelsPerUnit_ &&
        range.begin == runs_.front().first && range.end >= end_) {
        // The same view of a series grown at its end: every column but the last keeps its
        // points, so only the last and those after it are looked at.
        runs_.pop_back();
        const size_t from = runs_.empty() ? range.begin : runs_.back().last + 1;
        const size_t kept = runs_.size();
        reduceToColumns(series, {from, range.end}, lower, pixelsPerUnit, colourChanges,
                        [this](const ColumnRun& run) { runs_.push_back(run); });
        lookedUp_ = runs_.size() - kept;
        end_ = range.end;
        return runs_;
    }
    std::swap(previous_, runs_);
    runs_.clear();
    if (same && !previous_.empty()) {
        reuse(series, range, lower, pixelsPerUnit);
    } else {
        reduceToColumns(series, range, lower, pixelsPerUnit, colourChanges,
                        [this](const ColumnRun& run) { runs_.push_back(run); });
        lookedUp_ = runs_.size();
    }
    shape_ = series.shape();
    oneColour_ = oneColour;
    lower_ = lower;
    pixelsPerUnit_ = pixelsPerUnit;
    end_ = range.end;
    return runs_;
}

void ReducedColumns::reuse(const ChartSeries& series, IndexRange range, double lower,
                           double pixelsPerUnit) {
    using column_reduction_detail::columnEnd;
    const double* x = series.xData();
    const double* y = series.yData();
    const uint32_t colour = series.pointColour(range.begin);
    size_t p = 0;
    size_t i = range.begin;
    size_t width = 1;
    auto before = [&](double v, double next) { return (v - lower) * pixelsPerUnit < next; };
    while (i < range.end) {
        while (p < previous_.size() && previous_[p].last < i) ++p;
        const ColumnRun* old = p < previous_.size() ? &previous_[p] : nullptr;
        // The same points as last time, known from the last runs alone: nothing of the
        // series is read, as most columns of a live chart stay as they were.
        if (old && old->first == i && old->last + 1 < range.end && p + 1 < previous_.size() &&
            previous_[p + 1].first == old->last + 1) {
            const double next = std::floor((old->firstX - lower) * pixelsPerUnit) + 1;
            if (before(old->lastX, next) && !before(previous_[p + 1].firstX, next)) {
                runs_.push_back(*old);
                runs_.back().colour = colour;
                i = old->last + 1;
                continue;
            }
        }
        const double next = std::floor((x[i] - lower) * pixelsPerUnit) + 1;
        // The last end of this column is where its end is looked for first.
        const size_t guess = old ? old->last + 1 : i + width;
        const size_t to = columnEnd(x, i + 1, range.end, lower, pixelsPerUnit, next, guess);
        width = to - i;
        if (p + kAhead < previous_.size()) {
            __builtin_prefetch(x + previous_[p + kAhead].last);
            __builtin_prefetch(y + previous_[p + kAhead].last);
        }
        ColumnRun run;
        run.first = i;
        run.last = to - 1;
        run.colour = colour;
        run.takeEnds(series);
        if (!old || !correctExtent(y, *old, run)) {
            const MinMax extent = series.valueRange(run.first, to);
            run.minY = extent.min;
            run.maxY = extent.max;
            ++lookedUp_;
        }
        runs_.push_back(run);
        i = to;
    }
}

}  // namespace tessarin
