#pragma once
#include <chrono>
#include <cstdint>

#include "acquisition/wake_signal.h"

namespace tessarin {

// The polling loop's view of time: a high-resolution counter, sleeps and the wall clock.
// Tests substitute a virtual clock so the loop runs without real sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t counter() = 0;    // ticks of the high-resolution counter
    virtual int64_t frequency() = 0;  // ticks per second
    virtual void sleepMs(uint32_t ms) = 0;
    // A sleep that `wake` cuts short; false when it was raised. A virtual clock sleeps as
    // usual and only reports the signal.
    virtual bool waitMs(uint32_t ms, WakeSignal& wake) {
        sleepMs(ms);
        return !wake.raised();
    }
    // The wait of a thread with nothing to do: until the counter reaches `deadline`, or a
    // nudge or a raise of `wake`, whichever comes first. False when raised.
    virtual bool idleWaitUntil(int64_t deadline, WakeSignal& wake) {
        const int64_t left = deadline - counter();
        if (left > 0) sleepMs(uint32_t((left * 1000 + frequency() - 1) / frequency()));
        return !wake.raised();
    }
    virtual double now() = 0;  // wall clock: days since 30 December 1899, local time
    // The real time at which the counter reaches `counter`.
    virtual std::chrono::steady_clock::time_point steadyTimeOf(int64_t counter);
};

// steady_clock counter in 100 ns ticks (so tick × 1000 never overflows 64 bits), real sleeps,
// local wall clock.
class SteadyClock final : public Clock {
public:
    int64_t counter() override;
    int64_t frequency() override { return 10'000'000; }
    void sleepMs(uint32_t ms) override;
    bool waitMs(uint32_t ms, WakeSignal& wake) override;
    bool idleWaitUntil(int64_t deadline, WakeSignal& wake) override;
    double now() override;
    // The counter is that clock's own time: no reading of either clock.
    std::chrono::steady_clock::time_point steadyTimeOf(int64_t counter) override {
        return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(counter * 100));
    }
};

Clock& systemClock();

// The real time at which `clock`'s counter reaches `deadline`.
std::chrono::steady_clock::time_point steadyDeadline(Clock& clock, int64_t deadline);

}  // namespace tessarin
