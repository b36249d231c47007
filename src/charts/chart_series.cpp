#include "charts/chart_series.h"

#include <algorithm>
#include <atomic>
#include <numeric>

namespace tessarin {

namespace {

// Growth by a 32nd keeps appends O(1) amortised while a long series leaves at most a 32nd
// of its arrays unused; a big array grows by remapping its pages, not copying them.
size_t nextCapacity(size_t current, size_t wanted) {
    return std::max(wanted, current + std::max<size_t>(current / 32, 1024));
}

}  // namespace

uint64_t ChartSeries::newShape() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

void ChartSeries::grow(size_t wanted) {
    if (wanted <= x_.capacity()) return;
    const size_t capacity = nextCapacity(x_.capacity(), wanted);
    x_.reserve(capacity);
    y_.reserve(capacity);
    colours_.reserve(capacity);
    summary_.reserve(capacity);
}

void ChartSeries::append(double x, double y, uint32_t colour) {
    grow(x_.size() + 1);
    if (x_.empty() || !(x < x_.back())) {
        x_.push_back(x);
        y_.push_back(y);
        colours_.push_back(colour);
        summary_.append(y_.data());
        return;
    }
    shape_ = newShape();
    const size_t at = std::upper_bound(x_.begin(), x_.end(), x) - x_.begin();
    x_.insert(at, x);
    y_.insert(at, y);
    colours_.insert(at, colour);
    summary_.update(y_.data(), y_.size(), at);
}

size_t ChartSeries::extend(size_t n) {
    shape_ = newShape();
    const size_t first = x_.size();
    // Exact size: a bulk load is one call per series, so no room is left unused.
    if (first + n > x_.capacity()) {
        x_.reserve(first + n);
        y_.reserve(first + n);
        colours_.reserve(first + n);
    }
    x_.resize(first + n);
    y_.resize(first + n);
    colours_.resize(first + n);
    return first;
}

void ChartSeries::restoreOrder(size_t firstNew) {
    shape_ = newShape();
    const size_t n = x_.size();
    if (firstNew >= n || (std::is_sorted(x_.begin() + firstNew, x_.end()) &&
                          (firstNew == 0 || !(x_[firstNew] < x_[firstNew - 1])))) {
        summary_.update(y_.data(), n, firstNew);
        return;
    }
    // Only the tail from the first old point above the smallest new X can move.
    const double lowest = *std::min_element(x_.begin() + firstNew, x_.end());
    const size_t from = std::upper_bound(x_.begin(), x_.begin() + firstNew, lowest) - x_.begin();
    std::vector<size_t> order(n - from);
    std::iota(order.begin(), order.end(), from);
    std::stable_sort(order.begin(), order.end(),
                     [this](size_t a, size_t b) { return x_[a] < x_[b]; });
    Array<double> xs(order.size()), ys(order.size());
    Array<uint32_t> cs(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        xs[i] = x_[order[i]];
        ys[i] = y_[order[i]];
        cs[i] = colours_[order[i]];
    }
    std::copy(xs.begin(), xs.end(), x_.begin() + from);
    std::copy(ys.begin(), ys.end(), y_.begin() + from);
    std::copy(cs.begin(), cs.end(), colours_.begin() + from);
    summary_.update(y_.data(), n, from);
}

void ChartSeries::truncate(size_t n) {
    if (n >= x_.size()) return;
    shape_ = newShape();
    x_.resize(n);
    y_.resize(n);
    colours_.resize(n);
    // Gives back the room of many dropped slots; a few are not worth the copy.
    if (x_.capacity() - n > n / 16) {
        x_.shrinkToFit();
        y_.shrinkToFit();
        colours_.shrinkToFit();
    }
    // Slots a bulk load took are summarised by restoreOrder, once filled.
    if (summary_.covered() > n) summary_.update(y_.data(), n, n);
}

size_t ChartSeries::allocatedBytes() const {
    return x_.capacity() * sizeof(double) + y_.capacity() * sizeof(double) +
           colours_.capacity() * sizeof(uint32_t) + summary_.allocatedBytes();
}

}  // namespace tessarin
