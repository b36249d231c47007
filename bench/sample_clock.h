#pragma once
// The wall clock of a virtual run: the sample time of the sample being written, so that
// hours of data logs can be written ahead in seconds.
#include <cstdint>

#include "acquisition/clock.h"

namespace tessarin::bench {

class SampleClock final : public Clock {
public:
    explicit SampleClock(double start) : now_(start) {}
    int64_t counter() override { return 0; }
    int64_t frequency() override { return 1; }
    void sleepMs(uint32_t) override {}
    double now() override { return now_; }
    double now_;
};

}  // namespace tessarin::bench
