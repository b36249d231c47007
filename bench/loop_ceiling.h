#pragma once
// The best the polling loop can do by its own rules, and what an RTU serial line allows.
#include <algorithm>
#include <cstdint>

namespace tessarin::bench {

struct LoopCeiling {
    double samplesPerSecond = 0;  // all channels together
    double intervalMs = 0;        // the shortest mean interval of one channel
};

// An upper bound from the loop's own rules: a pass sleeps 1 ms and a due pass also sleeps the
// response time (the reply taken as complete by then, so the reply wait costs nothing). A
// channel comes round again after the other channels' passes, at best all due as well, and
// is due only once the whole milliseconds since its request exceed the interval: at least
// interval + 1 ms. `sleepMs` is what a 1 ms sleep lasts (a k ms sleep: k - 1 + sleepMs);
// give the host's measured figure to see what its sleeps leave of the bound.
inline LoopCeiling loopCeiling(int channels, uint32_t intervalMs, uint32_t responseMs,
                               double sleepMs = 1.0) {
    const double duePassMs = sleepMs + (responseMs > 0 ? double(responseMs) - 1.0 + sleepMs : 0);
    const double eachMs = std::max(double(channels) * duePassMs, double(intervalMs) + 1.0);
    return {double(channels) * 1000.0 / eachMs, eachMs};
}

// Back-to-back RTU transactions on a serial line, 8E1 (11 bits a character): request and
// reply characters plus the 3.5-character silence after each frame, which is fixed at
// 1.75 ms above 19200 baud. The slave's own turnaround is left out.
inline double rtuTransactionsPerSecond(double baud, int requestBytes = 8, int replyBytes = 7) {
    const double charMs = 11.0 * 1000.0 / baud;
    const double gapMs = baud > 19200 ? 1.75 : 3.5 * charMs;
    return 1000.0 / (double(requestBytes + replyBytes) * charMs + 2 * gapMs);
}

}  // namespace tessarin::bench
