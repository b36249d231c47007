#pragma once
// One simulated slave's registers, as a function of elapsed time t (seconds since the
// simulator started), so a test that fixes t gets fixed values.
//
// Register map (the same for every slave id; 32-bit values high word first):
//
//   Input registers (function 4) and holding registers (function 3), addresses 0-10:
//     0     S16   sine, amplitude 100.00 scaled x100 (-10000..10000), period 60 s,
//                 phase (slave id - 1) x 90 degrees
//     1     U16   ramp, +100 per second, wraps at 65536 (passes 32767 after 327.68 s)
//     2     S16   random walk scaled x100, steps of at most +-1.00 every 100 ms, within
//                 +-100.00, starts at 0; depends on the seed and the slave id
//     3-4   F32   temperature in degrees C, IEEE-754, between 20 and 25, slowly varying
//     5-6   L32   counter +1000 per second from 2147453648 (0x7FFF8AD0): passes 0x7FFFFFFF
//                 after 30 s (negative as L32, above 2^31 as UL32)
//     7-8   L32   counter +100 per second from -5000: crosses 0 after 50 s
//     9     U16   the slave id
//     10    U16   constant 42
//   Holding registers only, addresses 100-299: scratch, start at 0, keep what is written.
//   Function 6 may also write holding registers 0-10: the written value is read back until
//   the model's own value for that register changes.
//   Coils (function 1), addresses 0-1999: coil k toggles every (k mod 16 + 1) x 0.5 s, off
//   at t = 0.
//   Discrete inputs (function 2), addresses 0-1999: input k is the opposite of coil k, on at
//   t = 0.
#include <cstdint>
#include <map>

namespace tessarin {

class SimRegisters {
public:
    static constexpr uint16_t kModelCount = 11;
    static constexpr uint16_t kScratchStart = 100;
    static constexpr uint16_t kScratchCount = 200;
    static constexpr uint16_t kCoilCount = 2000;

    SimRegisters(uint8_t slaveId, uint64_t seed);

    // Whether every address of [address, address + quantity) exists.
    static bool hasCoils(uint16_t address, uint32_t quantity);
    static bool hasInputRegisters(uint16_t address, uint32_t quantity);
    static bool hasHoldingRegisters(uint16_t address, uint32_t quantity);

    // Callers check the address first.
    bool coil(uint16_t address, double t) const;
    bool discreteInput(uint16_t address, double t) const;
    uint16_t inputRegister(uint16_t address, double t);
    uint16_t holdingRegister(uint16_t address, double t);
    void writeHolding(uint16_t address, uint16_t value, double t);

private:
    struct Override {
        uint16_t value;
        uint16_t modelAtWrite;
    };
    uint16_t model(uint16_t address, double t);
    int32_t randomWalk(double t);

    uint8_t slaveId_;
    uint64_t walkSeed_;
    int64_t walkStep_ = 0;  // step index of walkValue_
    int32_t walkValue_ = 0;
    std::map<uint16_t, Override> overrides_;
    uint16_t scratch_[kScratchCount] = {};
};

// The map above as the simulator's help prints it.
const char* simRegisterMapText();

}  // namespace tessarin
