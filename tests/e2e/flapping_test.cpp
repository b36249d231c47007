// A gateway that is up only for short windows at a steady rhythm, as one that keeps
// rebooting: the in-process simulated slave stopped and started again at the same port,
// which it does within a millisecond, so the windows are as long as the test says. Each short
// up-window must be used, however the outages fall.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "loopback_port.h"
#include "manager_rig.h"
#include "sim/sim_server.h"
#include "support/support.h"

namespace tessarin {
namespace {

using namespace test;

TEST(Flapping, ShortUpWindowsOfAFlappingSlaveAreUsed) {
    constexpr int kWindows = 4;
    constexpr int kDownMs = 4'500;  // down 4.5 s of every 6 s
    constexpr int kUpMs = 1'500;
    TempDir dir;
    ManagerRig rig(dir.str());
    SimConfig config;
    const int port = freeLoopbackPort();  // one the slave gets back after each outage
    ASSERT_GT(port, 0);
    config.port = uint16_t(port);
    auto slave = std::make_unique<SimServer>(config);
    ASSERT_TRUE(slave->start()) << slave->error();
    rig.useNode(config.port, Framing::Rtu);
    ASSERT_NO_FATAL_FAILURE(rig.start(rig.channel("Level", {1, kReadHolding, 10, kU16, 0})));
    ASSERT_TRUE(rig.waitFor([&] { return rig.points("Level") >= 2; }, 10'000));

    using SteadyClock = std::chrono::steady_clock;
    std::vector<long> reachedAfterMs;  // from the start of each up-window to its first sample
    for (int w = 0; w < kWindows; ++w) {
        slave.reset();
        rig.waitFor([] { return false; }, kDownMs);
        const size_t before = rig.points("Level");
        slave = std::make_unique<SimServer>(config);
        ASSERT_TRUE(slave->start()) << slave->error();
        const auto up = SteadyClock::now();
        const bool reached = rig.waitFor([&] { return rig.points("Level") > before; }, kUpMs);
        const long after = long(
            std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - up)
                .count());
        reachedAfterMs.push_back(reached ? after : -1);
        // The window lasts its length whether or not it was used.
        if (after < kUpMs) rig.waitFor([] { return false; }, int(kUpMs - after));
    }
    std::string figures;
    for (long ms : reachedAfterMs)
        figures += (ms < 0 ? std::string("missed") : std::to_string(ms) + " ms") + "; ";
    std::printf("up-windows of %d ms after %d ms down, first sample after: %s\n", kUpMs, kDownMs,
                figures.c_str());
    for (int w = 0; w < kWindows; ++w)
        EXPECT_GE(reachedAfterMs[size_t(w)], 0) << "up-window " << w << " was not used";
    EXPECT_EQ(rig.value("Level"), "42");
}

}  // namespace
}  // namespace tessarin
