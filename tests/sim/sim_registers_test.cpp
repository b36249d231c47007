/*
 * Checks the simulated register map at chosen moments: the shape of each value, the coils, the
 * effect of writes and the limits of each address range. Time is an argument in seconds and no
 * clock is read, so any moment can be asked for, in any order. A map is built from a slave id,
 * which shifts the sine and fills register 9, and a seed, which steers the random walk. A written
 * holding value is kept as state until a later read finds that the model's own value has changed.
 */
#include "sim/sim_registers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>

namespace tessarin {
namespace {

// Joins two registers, the lower address giving the upper half: 0x7FFF and 0x8AD0 make 0x7FFF8AD0.
// Both are read at the same `t`, or the halves could belong to different values. The cast comes
// before the shift because a 16-bit value would be promoted to a signed `int`.
uint32_t pair(SimRegisters& regs, uint16_t high, double t) {
    return uint32_t(regs.inputRegister(high, t)) << 16 | regs.inputRegister(high + 1, t);
}

TEST(SimRegisters, TemperatureIsAnF32HighWordFirstWithinRange) {
    SimRegisters regs(1, 1);
    EXPECT_EQ(pair(regs, 3, 0), 0x41B40000u);  // 22.5
    for (double t = 0; t < 3600; t += 7.3) {
        float celsius = std::bit_cast<float>(pair(regs, 3, t));
        EXPECT_GE(celsius, 20.0f) << t;
        EXPECT_LE(celsius, 25.0f) << t;
    }
    EXPECT_NE(pair(regs, 3, 0), pair(regs, 3, 150)) << "it varies";
}

TEST(SimRegisters, CountersAreL32HighWordFirst) {
    SimRegisters regs(1, 1);
    EXPECT_EQ(regs.inputRegister(5, 0), 0x7FFF);
    EXPECT_EQ(regs.inputRegister(6, 0), 0x8AD0);
    // The counter starts 30000 below 2^31 and gains 1000 a second, so at 29.999 s it stands at the
    // largest positive L32 and one count later turns the sign.
    EXPECT_EQ(pair(regs, 5, 29.999), 0x7FFFFFFFu);
    EXPECT_EQ(pair(regs, 5, 30), 0x80000000u);                  // above 2^31 as UL32...
    EXPECT_EQ(int32_t(pair(regs, 5, 31)), -2147483648 + 1000);  // ...negative as L32

    // This one climbs 100 a second from -5000 and passes zero at 50 s.
    EXPECT_EQ(int32_t(pair(regs, 7, 0)), -5000);
    EXPECT_EQ(int32_t(pair(regs, 7, 50)), 0);
    EXPECT_EQ(int32_t(pair(regs, 7, 60)), 1000);
}

TEST(SimRegisters, SixteenBitShapes) {
    SimRegisters one(1, 1);
    SimRegisters two(2, 1);
    EXPECT_EQ(int16_t(one.inputRegister(0, 0)), 0);
    // The sine has a period of 60 s, so 15 s is its peak and 45 s its trough.
    EXPECT_EQ(int16_t(one.inputRegister(0, 15)), 10000);
    EXPECT_EQ(int16_t(one.inputRegister(0, 45)), -10000);
    EXPECT_EQ(int16_t(two.inputRegister(0, 0)), 10000) << "a quarter period ahead";

    // The ramp gains 100 a second and the fraction is cut off: 1000.5 reads 1000.
    EXPECT_EQ(one.inputRegister(1, 10.005), 1000);
    EXPECT_EQ(one.inputRegister(1, 400), 40000) << "U16 beyond 32767";
    EXPECT_EQ(one.inputRegister(1, 700), 70000 - 65536) << "wraps";

    EXPECT_EQ(one.inputRegister(9, 5), 1);
    EXPECT_EQ(two.inputRegister(9, 5), 2);
    EXPECT_EQ(one.inputRegister(10, 5), 42);
}

TEST(SimRegisters, RandomWalkIsBoundedRepeatableAndSeeded) {
    SimRegisters regs(1, 7);
    SimRegisters same(1, 7);
    SimRegisters otherSeed(1, 8);
    int previous = 0;
    int moves = 0;
    bool seedMatters = false;
    for (int step = 0; step <= 20000; ++step) {
        // The samples lie a tenth of a second apart, set off by 0.05 so that rounding cannot push
        // one across a multiple of a tenth.
        double t = step / 10.0 + 0.05;
        int v = int16_t(regs.inputRegister(2, t));
        ASSERT_LE(std::abs(v), 10000) << t;
        // No step may exceed 100. The first sample is measured against 0, where the walk starts.
        ASSERT_LE(std::abs(v - previous), 100) << t;
        ASSERT_EQ(v, int16_t(same.inputRegister(2, t))) << t;
        // One difference in the whole run is enough, as two walks may meet now and then.
        seedMatters |= v != int16_t(otherSeed.inputRegister(2, t));
        moves += v != previous;
        previous = v;
    }
    EXPECT_GT(moves, 15000);
    EXPECT_TRUE(seedMatters);
    // Going back in time gives the earlier values again.
    EXPECT_EQ(regs.inputRegister(2, 123.45), same.inputRegister(2, 123.45));
}

TEST(SimRegisters, CoilsToggle) {
    SimRegisters regs(1, 1);
    // coil k toggles every (k mod 16 + 1) x 0.5 s
    const bool coil0[] = {false, true, false, true};
    const bool coil1[] = {false, false, true, true};
    for (int i = 0; i < 4; ++i) {
        // Just past each half second, so the toggle due at that moment has already happened.
        double t = i * 0.5 + 0.01;
        EXPECT_EQ(regs.coil(0, t), coil0[i]) << t;
        EXPECT_EQ(regs.coil(1, t), coil1[i]) << t;
        EXPECT_EQ(regs.coil(16, t), coil0[i]) << t;
    }
    // Coil 15 has the longest interval, 16 x 0.5 = 8 s, checked on either side of its first
    // toggle.
    EXPECT_FALSE(regs.coil(15, 7.9));
    EXPECT_TRUE(regs.coil(15, 8.0));
}

TEST(SimRegisters, WritesStayUntilTheModelMoves) {
    SimRegisters regs(1, 1);
    regs.writeHolding(150, 0xBEEF, 0);
    EXPECT_EQ(regs.holdingRegister(150, 1e6), 0xBEEF) << "scratch keeps it";
    EXPECT_EQ(regs.holdingRegister(151, 1e6), 0);

    regs.writeHolding(1, 777, 10.001);  // ramp reads 1000 until 10.01 s
    EXPECT_EQ(regs.holdingRegister(1, 10.005), 777);
    EXPECT_EQ(regs.inputRegister(1, 10.005), 1000) << "input registers are not written";
    EXPECT_EQ(regs.holdingRegister(1, 10.02), 1002) << "the ramp has moved on";
    // The same moment gave 777 above. The read at 10.02 s discarded the written value for good, so
    // the order of these reads matters.
    EXPECT_EQ(regs.holdingRegister(1, 10.005), 1000) << "and the write is gone";

    regs.writeHolding(10, 5, 0);
    EXPECT_EQ(regs.holdingRegister(10, 1e6), 5) << "a constant never moves";
}

TEST(SimRegisters, AddressRanges) {
    EXPECT_TRUE(SimRegisters::hasInputRegisters(0, 11));
    EXPECT_FALSE(SimRegisters::hasInputRegisters(10, 2));
    EXPECT_FALSE(SimRegisters::hasInputRegisters(100, 1));
    EXPECT_TRUE(SimRegisters::hasHoldingRegisters(100, 200));
    EXPECT_FALSE(SimRegisters::hasHoldingRegisters(299, 2));
    EXPECT_FALSE(SimRegisters::hasHoldingRegisters(11, 1));
    // 0xFFFF + 2 is 0x10001; cut to 16 bits it would be 1 and look like an address inside the map.
    EXPECT_FALSE(SimRegisters::hasHoldingRegisters(0xFFFF, 2)) << "no 16-bit wrap";
    EXPECT_TRUE(SimRegisters::hasCoils(0, 2000));
    EXPECT_FALSE(SimRegisters::hasCoils(1999, 2));
    // An empty range is refused even where its start address exists.
    EXPECT_FALSE(SimRegisters::hasCoils(0, 0));
}

}  // namespace
}  // namespace tessarin
