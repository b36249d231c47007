#pragma once
#include <cstddef>
#include <limits>
#include <vector>

namespace tessarin {

// Smallest and largest of some values, NaN left out; both NaN when there was no number.
struct MinMax {
    double min = std::numeric_limits<double>::quiet_NaN();
    double max = std::numeric_limits<double>::quiet_NaN();
};

// A min/max summary of a growing array of values by blocks: level 0 holds one entry per
// kBlock values, each further level one per kFan entries of the level below, up to a single
// entry for all. The extent of any index range then takes two partial blocks of values and
// at most 2 * kFan entries a level, whatever the size: O(kBlock + kFan log n). The array
// itself stays with its owner, who passes it in at every call.
class MinMaxPyramid {
public:
    static constexpr unsigned kBlockShift = 6, kFanShift = 3;
    static constexpr size_t kBlock = size_t(1) << kBlockShift;
    static constexpr size_t kFan = size_t(1) << kFanShift;

    // Values summarised: y[0, covered()).
    size_t covered() const { return covered_; }

    // y[covered()] was added at the end: O(levels).
    void append(const double* y);
    // Values from index `from` on changed, appeared or went away; y has n values now.
    void update(const double* y, size_t n, size_t from);

    // The extent of y[from, to). Values past covered() are read one by one.
    MinMax range(const double* y, size_t from, size_t to) const;

    // Room for the entries of n values, so that the summary grows in the steps of its array.
    void reserve(size_t n);

    size_t allocatedBytes() const;

private:
    // Running bounds: +inf/-inf while empty, so that NaN compares false and is skipped.
    struct Bounds {
        double lo = std::numeric_limits<double>::infinity();
        double hi = -std::numeric_limits<double>::infinity();
        void add(double v) {
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
        void add(const Bounds& b) {
            lo = b.lo < lo ? b.lo : lo;
            hi = b.hi > hi ? b.hi : hi;
        }
    };
    void addLevelsWhileWide();
    static void scan(const double* y, size_t from, size_t to, Bounds& into);

    std::vector<std::vector<Bounds>> levels_;
    size_t covered_ = 0;
};

}  // namespace tessarin
