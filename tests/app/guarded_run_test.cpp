// The logging loop's last line of defence: an exception out of its work must not end the
// program with records pending.
#include "app/guarded_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "support/manager_fixture.h"

namespace tessarin {
namespace {

using test::ManagerFixture;
using test::readFile;

TEST_F(ManagerFixture, AnExceptionInTheLoopIsReportedAndEveryPendingRecordIsWritten) {
    start(fields("A"));
    int steps = 0;
    bool pendingAtThrow = false;
    const RunEnd end = RunGuarded(*mgr, [&] {
        poll(500);
        if (++steps < 5) return true;
        pendingAtThrow = !slot(0, 0).pendingLogText.empty();
        throw std::runtime_error("the disk vanished");
    });
    ASSERT_TRUE(pendingAtThrow);
    EXPECT_EQ(end.exitCode, kRunStoppedByError);
    EXPECT_EQ(end.error, "the disk vanished");
    EXPECT_TRUE(end.unwritten.empty());
    EXPECT_EQ(steps, 5);
    EXPECT_TRUE(slot(0, 0).pendingLogText.empty());
    const std::string log = readFile(logs() + "/A_1/A_1.txt");
    const size_t samples = mgr->charts().findSeries(0, 0, "A")->size();
    EXPECT_GT(samples, 0u);
    EXPECT_EQ(size_t(std::count(log.begin(), log.end(), '\n')) - 3, samples);
    EXPECT_FALSE(slot(0, 0).active.load());

    // Without an exception the same stop ends the run with success; a throw of anything
    // that is no std::exception is caught all the same.
    start(fields("B"));
    EXPECT_EQ(RunGuarded(*mgr, [] { return false; }).exitCode, kRunAllWritten);
    const RunEnd odd = RunGuarded(*mgr, []() -> bool { throw 42; });
    EXPECT_EQ(odd.exitCode, kRunStoppedByError);
    EXPECT_EQ(odd.error, "an unknown exception");
}

}  // namespace
}  // namespace tessarin
