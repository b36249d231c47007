#pragma once
// Request frames for the simulator's tests, checksums from the checked CRC and LRC.
#include <cstdint>
#include <string>
#include <vector>

#include "acquisition/checksums.h"
#include "sim/sim_device.h"
#include "support/support.h"

namespace tessarin::test {

// "01 03 00 00 00 01" -> the bytes with their CRC appended, low byte first.
inline std::vector<uint8_t> rtu(const std::string& hex) {
    std::vector<uint8_t> b = hexBytes(hex);
    uint16_t crc = Crc16(b.data(), b.size());
    b.push_back(uint8_t(crc & 0xFF));
    b.push_back(uint8_t(crc >> 8));
    return b;
}

inline bool rtuCrcGood(const std::vector<uint8_t>& f) {
    if (f.size() < 3) return false;
    uint16_t crc = Crc16(f.data(), f.size() - 2);
    return f[f.size() - 2] == (crc & 0xFF) && f[f.size() - 1] == (crc >> 8);
}

inline std::vector<uint8_t> text(const std::string& s) {
    return {s.begin(), s.end()};
}
inline std::string text(const std::vector<uint8_t>& b) {
    return {b.begin(), b.end()};
}

// Everything one pushed chunk of bytes makes the device send, chunks concatenated.
inline std::vector<uint8_t> answer(SimDevice& device, SimFramer& framer,
                                   const std::vector<uint8_t>& in, double t = 0) {
    std::vector<uint8_t> out;
    framer.push(in.data(), in.size());
    while (auto frame = framer.next()) {
        for (const auto& chunk : device.handle(*frame, t)) {
            out.insert(out.end(), chunk.bytes.begin(), chunk.bytes.end());
        }
    }
    return out;
}

}  // namespace tessarin::test
