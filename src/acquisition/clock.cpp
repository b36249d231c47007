#include "acquisition/clock.h"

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

// The loop's many 1 ms steps stay plain sleeps: they are more punctual and cheaper than a
// timed wait on a condition variable, and a pause waits for one of them at most.
bool SteadyClock::waitMs(uint32_t ms, WakeSignal& wake) {
    constexpr uint32_t kPlainSleepMs = 10;
    if (ms > kPlainSleepMs) return wake.waitFor(std::chrono::milliseconds(ms));
    if (wake.raised()) return false;
    sleepMs(ms);
    return !wake.raised();
}

double SteadyClock::now() {
    return nowDateTime();
}

Clock& systemClock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace tessarin
