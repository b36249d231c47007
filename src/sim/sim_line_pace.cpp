/*
 * Works out when reply bytes leave a serial line of the given speed. lineFree_ carries over
 * between calls, so a request heard before the last reply's closing silence ended starts only
 * after it.
 */
#include "sim/sim_line_pace.h"

#include <algorithm>

namespace tessarin {

std::chrono::nanoseconds SimPacedLine::byteTime() const {
    if (pace_.baud == 0) return {};
    // Eleven bits a byte, in nanoseconds: at 9600 baud, 1145833.
    return std::chrono::nanoseconds(11'000'000'000LL / pace_.baud);
}

std::vector<SimPacedLine::Timed> SimPacedLine::schedule(TimePoint heard, size_t requestBytes,
                                                        const std::vector<SimChunk>& chunks) {
    using std::chrono::milliseconds;
    const milliseconds turnaround(std::max(pace_.turnaroundMs, 0));
    std::vector<Timed> out;
    if (pace_.baud == 0) {
        for (const SimChunk& c : chunks)
            out.push_back({heard + turnaround + milliseconds(c.delayMs), c.bytes});
        return out;
    }
    const std::chrono::nanoseconds bt = byteTime();
    // 3.5 byte times in integer arithmetic.
    const auto silence = bt * 7 / 2;
    const TimePoint requestEnd = std::max(heard, lineFree_) + bt * int64_t(requestBytes);
    TimePoint at = requestEnd + silence + turnaround;
    for (const SimChunk& c : chunks) {
        // A chunk's delay counts from the earliest start of the reply, and max() keeps it from
        // overtaking bytes still being sent.
        at = std::max(at, requestEnd + silence + turnaround + milliseconds(c.delayMs));
        for (uint8_t byte : c.bytes) {
            at += bt;
            out.push_back({at, {byte}});
        }
    }
    lineFree_ = std::max(requestEnd, at) + silence;
    return out;
}

}  // namespace tessarin
