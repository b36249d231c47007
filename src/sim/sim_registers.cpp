/*
 * Computes what a simulated slave's coils and registers hold at a given time. Most values are pure
 * functions of t, reached through model, while the random walk keeps its position between calls
 * and moves forward to the requested time. Holding registers add two kinds of written state: a
 * scratch array, and overrides that hide a model value until it changes. The range checks are
 * static and must pass before the accessors are called, as those index without checking.
 */
#include "sim/sim_registers.h"

#include <bit>
#include <cmath>
#include <numbers>

#include "sim/sim_random.h"

namespace tessarin {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr int32_t kWalkLimit = 10000;
constexpr uint32_t kFastCounterStart = 0x7FFF8AD0;  // 30 s below 0x7FFFFFFF at 1000/s
constexpr int32_t kSlowCounterStart = -5000;

// Whole ticks of `perSecond` elapsed by t; time before the start counts as 0.
int64_t ticks(double t, double perSecond) {
    return t > 0 ? int64_t(std::floor(t * perSecond)) : 0;
}

uint16_t highWord(uint32_t v) {
    return uint16_t(v >> 16);
}
uint16_t lowWord(uint32_t v) {
    return uint16_t(v & 0xFFFF);
}

bool inRange(uint16_t address, uint32_t quantity, uint32_t start, uint32_t count) {
    // The sum is made in 32 bits so it cannot wrap at 65536: address 65535 with quantity 2 gives
    // 65537 and is refused.
    return quantity > 0 && address >= start && uint32_t(address) + quantity <= start + count;
}

}  // namespace

SimRegisters::SimRegisters(uint8_t slaveId, uint64_t seed)
    : slaveId_(slaveId), walkSeed_(splitMix64(seed) ^ slaveId) {}

bool SimRegisters::hasCoils(uint16_t address, uint32_t quantity) {
    return inRange(address, quantity, 0, kCoilCount);
}

bool SimRegisters::hasInputRegisters(uint16_t address, uint32_t quantity) {
    return inRange(address, quantity, 0, kModelCount);
}

bool SimRegisters::hasHoldingRegisters(uint16_t address, uint32_t quantity) {
    // A request must lie wholly within one block; address 10 with quantity 2 reaches into the gap
    // at 11 and fails.
    return inRange(address, quantity, 0, kModelCount) ||
           inRange(address, quantity, kScratchStart, kScratchCount);
}

bool SimRegisters::coil(uint16_t address, double t) const {
    // The coil is on during odd ticks. Coil 3 has 2.0 / 4 = 0.5 ticks per second, so it is off for
    // the first 2 s and on for the next 2 s.
    return ticks(t, 2.0 / (address % 16 + 1)) % 2 == 1;
}

bool SimRegisters::discreteInput(uint16_t address, double t) const {
    return !coil(address, t);
}

uint16_t SimRegisters::inputRegister(uint16_t address, double t) {
    return model(address, t);
}

uint16_t SimRegisters::holdingRegister(uint16_t address, double t) {
    if (address >= kScratchStart) return scratch_[address - kScratchStart];
    uint16_t now = model(address, t);
    auto it = overrides_.find(address);
    if (it == overrides_.end()) return now;
    // An override lasts as long as the model still gives the value it had at the write. Register
    // 10 is constant, so a value written there stays until the next write.
    if (it->second.modelAtWrite == now) return it->second.value;
    overrides_.erase(it);  // the instrument has moved on
    return now;
}

void SimRegisters::writeHolding(uint16_t address, uint16_t value, double t) {
    if (address >= kScratchStart) {
        scratch_[address - kScratchStart] = value;
        return;
    }
    // The model's value at the time of writing is kept beside the new one, as holdingRegister
    // needs it to notice a change.
    overrides_[address] = {value, model(address, t)};
}

uint16_t SimRegisters::model(uint16_t address, double t) {
    switch (address) {
        case 0: {
            // A quarter turn per slave id: at t = 0 slave 1 reads 0 and slave 2 reads 10000.
            double phase = (slaveId_ - 1) * std::numbers::pi / 2;
            return uint16_t(int16_t(std::lround(10000 * std::sin(kTwoPi * t / 60 + phase))));
        }
        case 1:
            // The cast wraps the ramp: tick 65536, at 655.36 s, reads as 0 again.
            return uint16_t(ticks(t, 100));
        case 2:
            return uint16_t(int16_t(randomWalk(t)));
        case 3:
        case 4: {
            // The two swings add up to 2.45 at most, which keeps the result between 20.05 and
            // 24.95.
            float celsius =
                float(22.5 + 2.2 * std::sin(kTwoPi * t / 600) + 0.25 * std::sin(kTwoPi * t / 37));
            uint32_t bits = std::bit_cast<uint32_t>(celsius);
            return address == 3 ? highWord(bits) : lowWord(bits);
        }
        case 5:
        case 6: {
            // Unsigned addition lets the counter pass the signed limit without overflow: at 30 s,
            // 0x7FFF8AD0 + 30000 is 0x80000000. Both words come from the same sum, so reading the
            // pair with one t gives matching halves.
            uint32_t v = kFastCounterStart + uint32_t(ticks(t, 1000));
            return address == 5 ? highWord(v) : lowWord(v);
        }
        case 7:
        case 8: {
            // The sum is signed 64-bit and then cut to 32 bits, so the start of -5000 becomes
            // 0xFFFFEC78, read as the words 0xFFFF and 0xEC78.
            uint32_t v = uint32_t(int64_t(kSlowCounterStart) + ticks(t, 100));
            return address == 7 ? highWord(v) : lowWord(v);
        }
        case 9:
            return slaveId_;
        case 10:
            return 42;
        default:
            return 0;
    }
}

int32_t SimRegisters::randomWalk(double t) {
    int64_t target = ticks(t, 10);
    // Replaying gives the same path, since each step depends only on the seed and the step index,
    // not on when or how often it is asked for.
    if (target < walkStep_) {  // time went back: replay from the start
        walkStep_ = 0;
        walkValue_ = 0;
    }
    for (; walkStep_ < target; ++walkStep_) {
        // The remainder 0..200 is shifted to -100..100.
        int32_t step = int32_t(splitMix64(walkSeed_ + uint64_t(walkStep_)) % 201) - 100;
        int32_t next = walkValue_ + step;
        // An overshoot is folded back inside: 10050 becomes 9950. A step is at most 100, so one
        // reflection is enough.
        if (next > kWalkLimit) next = 2 * kWalkLimit - next;  // reflect at the bounds
        if (next < -kWalkLimit) next = -2 * kWalkLimit - next;
        walkValue_ = next;
    }
    return walkValue_;
}

const char* simRegisterMapText() {
    return R"(Register map (every slave id; t = seconds since start; 32-bit values high word first):
  Input registers (function 4) and holding registers (function 3), addresses 0-10:
    0     S16  sine x100: -10000..10000 (+-100.00), period 60 s, phase (id-1) x 90 deg
    1     U16  ramp +100/s, wraps at 65536
    2     S16  random walk x100 within +-100.00, steps of at most +-1.00 every 100 ms
    3-4   F32  temperature 20..25 C, IEEE-754, slowly varying
    5-6   L32  counter +1000/s from 2147453648 (0x7FFF8AD0), passes 0x7FFFFFFF after 30 s
    7-8   L32  counter +100/s from -5000, crosses 0 after 50 s
    9     U16  slave id
    10    U16  constant 42
  Holding registers 100-299: scratch, start at 0, keep what function 6 writes.
  Function 6 on holding 0-10: read back until the model's own value changes.
  Coils (function 1), addresses 0-1999: coil k toggles every (k mod 16 + 1) x 0.5 s,
        off at start.
  Discrete inputs (function 2), addresses 0-1999: input k is the opposite of coil k.
  Other addresses: exception 2; other functions: exception 1; bad quantity: exception 3.
)";
}

}  // namespace tessarin
