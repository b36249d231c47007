#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

namespace tessarin::bench {

struct Percentiles {
    double median = 0;
    double p99 = 0;
    double max = 0;
    size_t count = 0;
};

// Nearest-rank percentiles; all zero for no values.
inline Percentiles percentiles(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const auto rank = [&](double q) {
        const size_t k = size_t(std::ceil(q * double(values.size())));
        return values[std::clamp<size_t>(k, 1, values.size()) - 1];
    };
    return {rank(0.5), rank(0.99), values.back(), values.size()};
}

}  // namespace tessarin::bench
