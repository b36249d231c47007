#pragma once
#include <cstddef>
#include <cstdint>

namespace tessarin {

// CRC-16/MODBUS: start 0xFFFF, reflected polynomial 0xA001; sent low byte first.
uint16_t Crc16(const uint8_t* data, size_t size);
// Modbus ASCII LRC: two's complement of the 8-bit sum.
uint8_t Lrc(const uint8_t* data, size_t size);

}  // namespace tessarin
