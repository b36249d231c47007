#pragma once
#include <sys/resource.h>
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

// User and system CPU time of the whole process so far.
inline double processCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// User CPU time of the whole process so far: what it spent outside the kernel.
inline double processUserCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) / 1e6;
}

// Times a thread of this process was preempted (involuntary context switches), all threads,
// those ended too.
inline long processPreemptions() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nivcsw;
}

}  // namespace tessarin::bench
