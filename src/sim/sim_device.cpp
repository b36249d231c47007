/*
 * Carries one request through the simulated line: echo, slave lookup, drop roll, answer, framing,
 * checksum fault and split, in that order. An early return hands back what was gathered so far, at
 * most the echo. Each counted request ends as exactly one of ignored, dropped or replied.
 */
#include "sim/sim_device.h"

#include "sim/sim_functions.h"

namespace tessarin {

SimDevice::SimDevice(SimFraming framing, const std::vector<uint8_t>& slaveIds,
                     const SimFaults& faults, uint64_t seed,
                     const std::map<uint16_t, uint16_t>& presetHolding)
    : framing_(framing), faults_(faults), dice_(seed) {
    // A repeated id keeps its first register set, and presets outside the holding map are skipped.
    for (uint8_t id : slaveIds) {
        SimRegisters& registers = slaves_.try_emplace(id, id, seed).first->second;
        for (const auto& [address, value] : presetHolding)
            if (SimRegisters::hasHoldingRegisters(address, 1))
                registers.writeHolding(address, value, 0);
    }
}

std::vector<SimChunk> SimDevice::handle(const SimFrame& request, double t) {
    std::vector<SimChunk> out;
    if (faults_.echo) out.push_back({0, request.raw});
    if (request.message.size() < 2) return out;
    ++stats_.requests;

    auto slave = slaves_.find(request.message[0]);
    if (slave == slaves_.end()) {
        ++stats_.ignored;
        return out;
    }
    // Rolled before the request is executed, so a dropped write leaves the register unchanged.
    if (dice_.roll(faults_.noReplyPercent)) {
        ++stats_.dropped;
        return out;
    }
    std::vector<uint8_t> pdu(request.message.begin() + 1, request.message.end());
    // A refused read never reaches the registers; its answer is the function code with the top bit
    // set, 3 becoming 0x83.
    const std::vector<uint8_t> answer =
        refusesRead(faults_, pdu)
            ? std::vector<uint8_t>{uint8_t(pdu[0] | 0x80), kIllegalDataAddress}
            : answerRequest(slave->second, pdu, t);
    std::vector<uint8_t> reply = buildFrame(framing_, slave->first, answer, request.transaction);
    if (dice_.roll(faults_.badCrcPercent)) {
        corruptChecksum(framing_, reply);
        ++stats_.corrupted;
    }
    ++stats_.replies;
    for (auto& chunk : replyChunks(faults_, reply)) out.push_back(std::move(chunk));
    return out;
}

}  // namespace tessarin
