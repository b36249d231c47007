#pragma once
// The best the polling loop can do by its own rules, and what an RTU serial line allows.
#include <algorithm>
#include <cstdint>

namespace tessarin::bench {

struct LoopCeiling {
    double samplesPerSecond = 0;  // all channels together
    double intervalMs = 0;        // the shortest mean interval of one channel
};

// An upper bound from the loop's own rules and its line: a channel is due only once the whole
// milliseconds since its request exceed the interval, so at best every interval + 1 ms; and
// all channels share one line, which carries at most `lineTransactionsPerSecond` back to back
// (measured with the least a master can do). The loop neither sleeps between passes nor
// waits out the response time of a reply that is complete.
inline LoopCeiling loopCeiling(int channels, uint32_t intervalMs,
                               double lineTransactionsPerSecond) {
    const double lineMs =
        lineTransactionsPerSecond > 0 ? double(channels) * 1000.0 / lineTransactionsPerSecond : 0.0;
    const double eachMs = std::max(lineMs, double(intervalMs) + 1.0);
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
