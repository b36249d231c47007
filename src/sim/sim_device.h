#pragma once
// The simulated line as a whole: the slaves on it, their framing and the fault switches.
// Turns one request into what goes back on the line. One thread at a time.
#include <cstdint>
#include <map>
#include <vector>

#include "sim/sim_faults.h"
#include "sim/sim_protocol.h"
#include "sim/sim_registers.h"

namespace tessarin {

struct SimStats {
    uint64_t requests = 0;   // frames with a good checksum
    uint64_t replies = 0;    // replies sent (corrupted ones included)
    uint64_t ignored = 0;    // for a slave id not on the line
    uint64_t dropped = 0;    // left unanswered by the no-reply switch
    uint64_t corrupted = 0;  // sent with a spoiled checksum
};

class SimDevice {
public:
    // `presetHolding`: holding registers written on every slave before the first request.
    SimDevice(SimFraming framing, const std::vector<uint8_t>& slaveIds, const SimFaults& faults,
              uint64_t seed, const std::map<uint16_t, uint16_t>& presetHolding = {});

    // The chunks to send for one request received at model time t (seconds): the echo
    // when switched on, then the reply unless the slave is unknown or the request is dropped.
    std::vector<SimChunk> handle(const SimFrame& request, double t);

    SimFraming framing() const { return framing_; }
    const SimStats& stats() const { return stats_; }

private:
    SimFraming framing_;
    SimFaults faults_;
    SimDice dice_;
    std::map<uint8_t, SimRegisters> slaves_;
    SimStats stats_;
};

}  // namespace tessarin
