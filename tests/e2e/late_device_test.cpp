// A device that is not there when the program starts (an adapter plugged in later, a gateway
// switched on later): its channels log time-outs, the message panel names it once, and
// polling begins by itself once it appears.
#include <gtest/gtest.h>

#include <algorithm>

#include "slave_line.h"

namespace tessarin {
namespace {

using namespace test;

class LateDevice : public SlaveLine, public ::testing::WithParamInterface<LineKind> {
protected:
    void SetUp() override {
        if (const std::string why = lineUnavailable(GetParam()); !why.empty()) GTEST_SKIP() << why;
        bringUp(GetParam());
    }
};

TEST_P(LateDevice, PollingBeginsByItselfWhenTheDeviceAppearsAfterTheStart) {
    rig.timeOut = "500";  // several time-outs while the device is away
    ASSERT_NO_FATAL_FAILURE(rig.start(rig.channel("Level", {1, kReadHolding, 8, kU16, 0})));
    ASSERT_TRUE(rig.waitFor([&] { return rig.points("Level") >= 2; }, 10'000));

    // The program ends; before its next start the device goes away.
    rig.mgr().StopAllChannels();
    rig.make();
    slave.kill();
    if (pair) pair->stop();
    rig.views.messages.clear();

    rig.mgr().FormCreate();
    ASSERT_EQ(rig.mgr().deviceCount(), 1);
    EXPECT_TRUE(rig.mgr().thread(0).IsPortOpen());  // started, waiting for its line
    const size_t reloaded = rig.points("Level");
    rig.waitFor([] { return false; }, 3000);

    const std::string missing = rig.mgr().deviceKey(0) + " : CANNOT BE OPENED, TRYING AGAIN";
    const auto& shown = rig.views.messages;
    EXPECT_EQ(std::count(shown.begin(), shown.end(), missing), 1);
    EXPECT_TRUE(rig.panelShowed("Level : TIMEOUT ERROR"));
    const std::vector<std::string> errors = readLines(rig.errorLog("Level"));
    EXPECT_GE(errors.size(), 2u);
    for (const std::string& line : errors)
        EXPECT_NE(line.find(" Level : TIMEOUT ERROR"), std::string::npos) << line;
    EXPECT_EQ(rig.points("Level"), reloaded);

    ASSERT_NO_FATAL_FAILURE(bringBack());
    // The backoff never waits more than 10 s.
    EXPECT_TRUE(rig.waitFor([&] { return rig.points("Level") > reloaded; }, 40'000))
        << "no sample after the device appeared";
    EXPECT_EQ(rig.value("Level"), "42");
    EXPECT_EQ(std::count(shown.begin(), shown.end(), missing), 1);
}

INSTANTIATE_TEST_SUITE_P(Lines, LateDevice, ::testing::Values(kPtyRtu, kTcpRtu), lineKindName);

}  // namespace
}  // namespace tessarin
