#pragma once
// Fault switches of the simulated slave, for demos and benchmarks of the master's error
// handling, and the seeded dice that decide which replies they hit.
#include <cstdint>
#include <set>
#include <vector>

namespace tessarin {

struct SimFaults {
    int delayMs = 0;            // extra wait before every reply
    double badCrcPercent = 0;   // share of replies sent with a spoiled CRC/LRC
    double noReplyPercent = 0;  // share of requests dropped unanswered (and not executed)
    bool echo = false;          // every request heard back first, as on a half-duplex adapter
    bool split = false;         // reply sent in two chunks...
    int splitGapMs = 20;        // ...this far apart
    // Holding and input registers a read must not span: such a read gets exception 2, as
    // from a slave with holes in its map.
    std::set<uint16_t> refused;
};

// Bytes to send `delayMs` after the request arrived.
struct SimChunk {
    int delayMs = 0;
    std::vector<uint8_t> bytes;
};

// Same seed, same sequence of outcomes.
class SimDice {
public:
    explicit SimDice(uint64_t seed) : state_(seed) {}
    bool roll(double percent);

private:
    uint64_t state_;
};

// Whether `pdu` (function code and data) reads registers that span a refused one.
bool refusesRead(const SimFaults& faults, const std::vector<uint8_t>& pdu);

// The reply's chunks after the delay and the split.
std::vector<SimChunk> replyChunks(const SimFaults& faults, const std::vector<uint8_t>& reply);

}  // namespace tessarin
