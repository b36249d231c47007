#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "charts/default_init_allocator.h"
#include "charts/growing_array.h"
#include "charts/min_max_pyramid.h"

namespace tessarin {

// One line series of a chart window: points (X date-time, Y value, colour 0x00BBGGRR) held
// in ascending X order, as three parallel arrays (20 bytes a point), with a min/max summary
// of the values by blocks kept current as points arrive (under half a byte a point).
class ChartSeries {
public:
    template <typename T>
    using Array = std::vector<T, DefaultInitAllocator<T>>;

    ChartSeries(std::string title, uint32_t colour)
        : title_(std::move(title)), colour_(colour), shape_(newShape()) {}

    const std::string& title() const { return title_; }
    uint32_t colour() const { return colour_; }
    void setColour(uint32_t colour) { colour_ = colour; }

    size_t size() const { return x_.size(); }
    bool empty() const { return x_.empty(); }
    double x(size_t i) const { return x_[i]; }
    double y(size_t i) const { return y_[i]; }
    uint32_t pointColour(size_t i) const { return colours_[i]; }
    const double* xData() const { return x_.data(); }
    const double* yData() const { return y_.data(); }
    const uint32_t* colourData() const { return colours_.data(); }
    // Smallest and largest value of the points [from, to), NaN left out: O(log n).
    MinMax valueRange(size_t from, size_t to) const { return summary_.range(y_.data(), from, to); }

    // In X order; a point whose X equals existing ones goes after them. O(1) amortised when
    // X does not go back.
    void append(double x, double y, uint32_t colour);

    // Bulk load: adds n unset points at the end and returns the index of the first. Fill
    // them through the pointers (disjoint ranges may be filled from several threads), then
    // call restoreOrder with the smallest index handed out since the last call; it also
    // brings the summary up to date.
    size_t extend(size_t n);
    double* xSlots() { return x_.data(); }
    double* ySlots() { return y_.data(); }
    uint32_t* colourSlots() { return colours_.data(); }
    void restoreOrder(size_t firstNew);
    // Drops the points from index n on: slots a bulk load took but did not fill.
    void truncate(size_t n);

    // Changes whenever points already held may have changed or moved (anything but an append
    // at the end); unique over all series, so a value seen before names this series with
    // the points it had then, followed by appends only.
    uint64_t shape() const { return shape_; }

    // Heap bytes held by the points and their summary (capacity, not size).
    size_t allocatedBytes() const;

private:
    void grow(size_t wanted);
    static uint64_t newShape();

    std::string title_;
    uint32_t colour_;
    GrowingArray<double> x_;
    GrowingArray<double> y_;
    GrowingArray<uint32_t> colours_;
    MinMaxPyramid summary_;
    uint64_t shape_;
};

}  // namespace tessarin
