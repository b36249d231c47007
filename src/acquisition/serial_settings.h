#pragma once
#include <cstdint>

namespace tessarin {

// A serial device's line settings; parity and stop-bit codes are the dialog positions.
struct SerialSettings {
    uint32_t baudRate = 9600;
    int dataBits = 8;  // 5..8
    int parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    int stopBits = 0;  // 0 one, 1 one and a half, 2 two
};

}  // namespace tessarin
