/*
 * Backs the polling loop's clock with steady_clock and turns counter deadlines into time points
 * that a WakeSignal can wait for.
 */
#include "acquisition/clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "acquisition/date_time.h"

namespace tessarin {

int64_t SteadyClock::counter() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count() /
           100;
}

void SteadyClock::sleepMs(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool SteadyClock::waitMs(uint32_t ms, WakeSignal& wake) {
    return wake.waitFor(std::chrono::milliseconds(ms));
}

bool SteadyClock::idleWaitUntil(int64_t deadline, WakeSignal& wake) {
    return wake.waitUntil(steadyDeadline(*this, deadline), true);
}

std::chrono::steady_clock::time_point Clock::steadyTimeOf(int64_t deadline) {
    // A deadline already past counts as now.
    const int64_t left = std::max<int64_t>(0, deadline - counter());
    const int64_t freq = frequency();
    // Whole seconds and the rest are converted apart, as left times 1e9 could overflow: 2,500
    // ticks at 1,000 per second give 2 s plus 500,000,000 ns.
    const int64_t ns = left / freq * 1'000'000'000 + left % freq * 1'000'000'000 / freq;
    return std::chrono::steady_clock::now() + std::chrono::nanoseconds(ns);
}

std::chrono::steady_clock::time_point steadyDeadline(Clock& clock, int64_t deadline) {
    return clock.steadyTimeOf(deadline);
}

double SteadyClock::now() {
    return nowDateTime();
}

Clock& systemClock() {
    // Built on the first call, which C++ makes thread-safe, and shared by all callers.
    static SteadyClock clock;
    return clock;
}

}  // namespace tessarin
