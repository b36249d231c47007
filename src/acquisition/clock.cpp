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

bool SteadyClock::waitMs(uint32_t ms, WakeSignal& wake) {
    return wake.waitFor(std::chrono::milliseconds(ms));
}

double SteadyClock::now() {
    return nowDateTime();
}

Clock& systemClock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace tessarin
