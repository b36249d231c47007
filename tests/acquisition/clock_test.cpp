#include <gtest/gtest.h>

#include <chrono>

#include "acquisition/clock.h"
#include "support/support.h"

namespace tessarin {
namespace {

using std::chrono::steady_clock;

// A wait's deadline in counter ticks becomes the real moment the counter reaches it, on the
// system clock and on any other.
TEST(Clock, CounterDeadlinesBecomeTheirRealMoment) {
    const std::chrono::nanoseconds tick(100);
    Clock& steady = systemClock();
    const auto before = steady_clock::now();
    const int64_t counter = steady.counter();
    const auto after = steady_clock::now();
    for (const int64_t ahead : {int64_t(0), int64_t(7), steady.frequency() * 5}) {
        const auto at = steadyDeadline(steady, counter + ahead);
        const auto offset = std::chrono::nanoseconds(ahead * 100);
        EXPECT_GE(at, before + offset - tick) << ahead;
        EXPECT_LE(at, after + offset) << ahead;
    }
    // A virtual counter is mapped from now: its past deadlines are now, its future ones come
    // as far ahead as the counter has to go.
    test::VirtualClock virtualClock;
    const int64_t now = virtualClock.counter();
    const auto t0 = steady_clock::now();
    const auto past = steadyDeadline(virtualClock, now - 1000);
    const auto future = steadyDeadline(virtualClock, now + 2'500'000);  // 2.5 s of microseconds
    const auto t1 = steady_clock::now();
    EXPECT_GE(past, t0);
    EXPECT_LE(past, t1);
    EXPECT_GE(future, t0 + std::chrono::milliseconds(2500));
    EXPECT_LE(future, t1 + std::chrono::milliseconds(2500));
}

}  // namespace
}  // namespace tessarin
