#pragma once
#include <array>
#include <cstdint>

#include "acquisition/device_str.h"

namespace tessarin {

// Reads of coils (1) and of discrete inputs (2): their replies carry bits, not registers.
constexpr bool IsBitRead(int functionCode) {
    return functionCode == 1 || functionCode == 2;
}

// The six message bytes both framings send and check: slave, function, offset and quantity
// (offset and quantity to 16 bits, most significant byte first).
inline std::array<uint8_t, 6> RequestBody(uint8_t slaveId, uint8_t function, uint32_t offset,
                                          uint32_t quantity) {
    return {
        slaveId,          function, uint8_t(offset >> 8), uint8_t(offset), uint8_t(quantity >> 8),
        uint8_t(quantity)};
}

// Whether the six message bytes at `b` are those of the slot's request: its slave, function,
// offset and quantity, or for a register write the value (which the slave echoes).
inline bool IsRequestEcho(const DeviceStr_& slot, const uint8_t* b) {
    const auto body = RequestBody(slot.slaveId, slot.functionCode, slot.offset, slot.quantity);
    for (size_t i = 0; i < body.size(); ++i)
        if (b[i] != body[i]) return false;
    return true;
}

}  // namespace tessarin
