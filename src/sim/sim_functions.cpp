/*
 * Answers one Modbus request from a slave's registers. answerRequest() checks the function first,
 * then the length, the quantity and the address, and the first check that fails picks the
 * exception. Only then do readBits() and readRegisters() build a reply, so they rely on a range
 * that was already checked.
 */
#include "sim/sim_functions.h"

#include <cstddef>

namespace tessarin {

namespace {

// Both limits keep the reply's one-byte count in range: 2000 bits and 125 registers each fill 250
// bytes.
constexpr uint32_t kMaxCoils = 2000;
constexpr uint32_t kMaxRegisters = 125;

std::vector<uint8_t> exception(uint8_t function, SimException code) {
    return {uint8_t(function | 0x80), code};
}

// Big-endian, as Modbus sends it: 0x01 0x2C is 300. The caller makes sure that at + 1 is inside
// the data.
uint16_t word(const std::vector<uint8_t>& pdu, size_t at) {
    return uint16_t(pdu[at] << 8 | pdu[at + 1]);
}

std::vector<uint8_t> readBits(SimRegisters& regs, uint8_t function, uint16_t address,
                              uint16_t quantity, double t) {
    // The byte count rounds up: 10 bits need 2 bytes, and the unused high bits of the last one
    // stay 0.
    std::vector<uint8_t> reply{function, uint8_t((quantity + 7) / 8)};
    reply.resize(2 + reply[1], 0);
    for (uint16_t i = 0; i < quantity; ++i) {
        const auto at = uint16_t(address + i);
        const bool on = function == 1 ? regs.coil(at, t) : regs.discreteInput(at, t);
        // The first address takes the lowest bit of the first data byte; with 10 bits, i = 9 sets
        // bit 1 of reply[3].
        if (on) reply[2 + i / 8] |= uint8_t(1 << (i % 8));
    }
    return reply;
}

std::vector<uint8_t> readRegisters(SimRegisters& regs, uint8_t function, uint16_t address,
                                   uint16_t quantity, double t) {
    std::vector<uint8_t> reply{function, uint8_t(2 * quantity)};
    for (uint16_t i = 0; i < quantity; ++i) {
        uint16_t at = uint16_t(address + i);
        uint16_t v = function == 3 ? regs.holdingRegister(at, t) : regs.inputRegister(at, t);
        reply.push_back(uint8_t(v >> 8));
        reply.push_back(uint8_t(v & 0xFF));
    }
    return reply;
}

}  // namespace

std::vector<uint8_t> answerRequest(SimRegisters& regs, const std::vector<uint8_t>& pdu, double t) {
    if (pdu.empty()) return {};
    uint8_t function = pdu[0];
    // Function 5 lies inside the range but is not served, so it is excluded by name.
    if (function < 1 || function > 6 || function == 5) {
        return exception(function, kIllegalFunction);
    }
    // Each served request is a function code and two words, 5 bytes; this check also keeps both
    // word() calls inside the data.
    if (pdu.size() != 5) return exception(function, kIllegalDataValue);
    uint16_t address = word(pdu, 1);
    uint16_t operand = word(pdu, 3);  // quantity, or the value for function 6

    switch (function) {
        case 1:
        case 2:
            if (operand < 1 || operand > kMaxCoils) return exception(function, kIllegalDataValue);
            // Discrete inputs share the coils' addresses.
            if (!SimRegisters::hasCoils(address, operand)) {
                return exception(function, kIllegalDataAddress);
            }
            return readBits(regs, function, address, operand, t);
        case 3:
        case 4: {
            if (operand < 1 || operand > kMaxRegisters) {
                return exception(function, kIllegalDataValue);
            }
            bool known = function == 3 ? SimRegisters::hasHoldingRegisters(address, operand)
                                       : SimRegisters::hasInputRegisters(address, operand);
            if (!known) return exception(function, kIllegalDataAddress);
            return readRegisters(regs, function, address, operand, t);
        }
        // Only 6 can arrive here after the check above. Its operand is the value to write, so any
        // 16-bit number is accepted.
        default:  // 6
            if (!SimRegisters::hasHoldingRegisters(address, 1)) {
                return exception(6, kIllegalDataAddress);
            }
            regs.writeHolding(address, operand, t);
            return pdu;
    }
}

}  // namespace tessarin
