/*
 * Computes the Modbus checksums: the CRC bytewise through a table built at compile time, the LRC
 * as a negated byte sum.
 */
#include "acquisition/checksums.h"

#include <array>

namespace tessarin {

namespace {
constexpr std::array<uint16_t, 256> makeCrcTable() {
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = uint16_t(i);
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
        table[i] = crc;
    }
    return table;
}
constexpr auto kCrcTable = makeCrcTable();
}  // namespace

uint16_t Crc16(const uint8_t* data, size_t size) {
    uint16_t crc = 0xFFFF;
    // One lookup replaces eight shift steps.
    for (size_t i = 0; i < size; ++i) crc = uint16_t((crc >> 8) ^ kCrcTable[(crc ^ data[i]) & 0xFF]);
    return crc;
}

uint8_t Lrc(const uint8_t* data, size_t size) {
    uint8_t sum = 0;
    for (size_t i = 0; i < size; ++i) sum = uint8_t(sum + data[i]);
    // Bytes 0x01 and 0x03 give 0xFC, so data plus LRC sum to 0 modulo 256.
    return uint8_t(-sum);
}

}  // namespace tessarin
