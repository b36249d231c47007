#pragma once
// The Modbus functions the simulated slave serves, on the protocol data unit (function code
// and data, no slave id, no checksum).
#include <cstdint>
#include <vector>

#include "sim/sim_registers.h"

namespace tessarin {

enum SimException : uint8_t {
    kIllegalFunction = 1,
    kIllegalDataAddress = 2,
    kIllegalDataValue = 3,
};

// Functions 1, 2, 3, 4 and 6; anything else is answered with exception 1. A quantity outside
// the function's range (1-2000 bits, 1-125 registers) gives exception 3, an address outside
// the map exception 2. Function 6's reply is the request itself.
std::vector<uint8_t> answerRequest(SimRegisters& registers, const std::vector<uint8_t>& pdu,
                                   double t);

}  // namespace tessarin
