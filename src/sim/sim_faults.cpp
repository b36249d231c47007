/*
 * Decides which requests and replies the fault switches hit, and cuts replies into timed chunks.
 */
#include "sim/sim_faults.h"

#include "sim/sim_random.h"

namespace tessarin {

bool SimDice::roll(double percent) {
    // A switch at zero returns before the state advances, so it does not shift the outcomes of the
    // others.
    if (percent <= 0) return false;
    uint64_t x = splitMix64(state_++);
    // The top 53 bits give a value from 0 to just under 1, so 100 percent always hits.
    double unit = double(x >> 11) * 0x1.0p-53;
    return unit * 100 < percent;
}

bool refusesRead(const SimFaults& faults, const std::vector<uint8_t>& pdu) {
    if (faults.refused.empty() || pdu.size() != 5 || (pdu[0] != 3 && pdu[0] != 4)) return false;
    const uint32_t address = uint32_t(pdu[1] << 8 | pdu[2]);
    const uint32_t quantity = uint32_t(pdu[3] << 8 | pdu[4]);
    // The first refused register at or after the start decides. With 10 refused, reading 4 from 8
    // is refused (10 < 12), reading 2 is not (10 < 10 fails).
    const auto at = faults.refused.lower_bound(uint16_t(address));
    return at != faults.refused.end() && *at < address + quantity;
}

std::vector<SimChunk> replyChunks(const SimFaults& faults, const std::vector<uint8_t>& reply) {
    int delay = faults.delayMs > 0 ? faults.delayMs : 0;
    if (!faults.split || reply.size() < 2) return {{delay, reply}};
    // Seven bytes split into 3 and 4; an odd byte goes to the second chunk.
    auto middle = reply.begin() + long(reply.size() / 2);
    int gap = faults.splitGapMs > 0 ? faults.splitGapMs : 0;
    return {{delay, {reply.begin(), middle}}, {delay + gap, {middle, reply.end()}}};
}

}  // namespace tessarin
