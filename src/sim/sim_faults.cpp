#include "sim/sim_faults.h"

#include "sim/sim_random.h"

namespace tessarin {

bool SimDice::roll(double percent) {
    if (percent <= 0) return false;
    uint64_t x = splitMix64(state_++);
    double unit = double(x >> 11) * 0x1.0p-53;
    return unit * 100 < percent;
}

std::vector<SimChunk> replyChunks(const SimFaults& faults, const std::vector<uint8_t>& reply) {
    int delay = faults.delayMs > 0 ? faults.delayMs : 0;
    if (!faults.split || reply.size() < 2) return {{delay, reply}};
    auto middle = reply.begin() + long(reply.size() / 2);
    int gap = faults.splitGapMs > 0 ? faults.splitGapMs : 0;
    return {{delay, {reply.begin(), middle}}, {delay + gap, {middle, reply.end()}}};
}

}  // namespace tessarin
