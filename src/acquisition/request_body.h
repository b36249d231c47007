#pragma once
#include <array>
#include <cstdint>

namespace tessarin {

// The six message bytes both framings send and check: slave, function, offset and quantity
// (offset and quantity to 16 bits, most significant byte first).
inline std::array<uint8_t, 6> RequestBody(uint8_t slaveId, uint8_t function, uint32_t offset,
                                          uint32_t quantity) {
    return {
        slaveId,          function, uint8_t(offset >> 8), uint8_t(offset), uint8_t(quantity >> 8),
        uint8_t(quantity)};
}

}  // namespace tessarin
