#pragma once
// The timing of a real serial line for the simulated slave: every byte takes 11 bit times
// (start, 8 data, parity or a second stop bit, stop), a frame ends with a silence of 3.5
// characters, and the slave takes its turnaround before it answers. The master writes its
// request at once, so the request's own bytes are paced here too: a reply cannot begin
// before the request could have crossed the line.
#include <chrono>
#include <cstdint>
#include <vector>

#include "sim/sim_faults.h"

namespace tessarin {

struct SimLinePace {
    uint32_t baud = 0;     // 0: bytes go as fast as the link takes them
    int turnaroundMs = 0;  // from the end of the request to the reply's first byte
};

class SimPacedLine {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Timed {
        TimePoint due;
        std::vector<uint8_t> bytes;
    };

    explicit SimPacedLine(SimLinePace pace) : pace_(pace) {}
    // When each byte of the reply `chunks` leaves, for a request of `requestBytes` bytes that
    // was written at `heard`. Without a baud rate the chunks keep their delays, plus the
    // turnaround.
    std::vector<Timed> schedule(TimePoint heard, size_t requestBytes,
                                const std::vector<SimChunk>& chunks);
    std::chrono::nanoseconds byteTime() const;

private:
    SimLinePace pace_;
    TimePoint lineFree_{};  // the end of the last reply's closing silence
};

}  // namespace tessarin
