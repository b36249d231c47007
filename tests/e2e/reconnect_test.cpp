// The slave dies and comes back: on TCP it is restarted at the same port; on a serial line the
// pty pair goes too (an unplugged adapter) and is made again at the same link. Polling must
// resume by itself within the reconnect backoff.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "slave_line.h"

namespace tessarin {
namespace {

using namespace test;

class Reconnect : public SlaveLine, public ::testing::WithParamInterface<LineKind> {
protected:
    void SetUp() override {
        if (const std::string why = lineUnavailable(GetParam()); !why.empty()) GTEST_SKIP() << why;
        bringUp(GetParam());
    }
};

TEST_P(Reconnect, PollingResumesByItselfWhenTheSlaveComesBack) {
    ASSERT_NO_FATAL_FAILURE(rig.start(rig.channel("Level", {1, kReadHolding, 8, kU16, 0})));
    ASSERT_TRUE(rig.waitFor([&] { return rig.points("Level") >= 2; }, 10'000));

    slave.kill();
    ASSERT_TRUE(rig.waitFor([&] { return rig.panelShowed("Level : TIMEOUT ERROR"); }, 10'000));
    if (pair) pair->stop();
    // Long enough for the first reconnect attempt to find nothing and back off.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    rig.drain();
    const size_t before = rig.points("Level");

    ASSERT_NO_FATAL_FAILURE(bringBack());
    // The backoff never waits more than 10 s; the slave was away a few seconds.
    EXPECT_TRUE(rig.waitFor([&] { return rig.points("Level") > before; }, 40'000))
        << "no sample after the slave came back";
    EXPECT_EQ(rig.value("Level"), "42");
    const ChartSeries& shown = *rig.series("Level");
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_DOUBLE_EQ(shown.y(i), 42);
}

INSTANTIATE_TEST_SUITE_P(Lines, Reconnect, ::testing::Values(kTcpRtu, kPtyAscii), lineKindName);

}  // namespace
}  // namespace tessarin
