// One slave with several registers of the same function and width, behind a line slower than
// the time-out: an RTU or ASCII reply does not say which register it answers, so a reply that
// comes after the next request went out must not be logged as that request's answer. The
// in-process simulated slave holds 1000, 1001 and 1002 in three registers and answers every
// request late; each channel may log only its own register's value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "late_reply_tally.h"
#include "manager_rig.h"
#include "sim/sim_server.h"
#include "support/support.h"

namespace tessarin {
namespace {

using namespace test;

constexpr int kTimeOutMs = 100;
constexpr int kRunMs = 3'000;
// Records with another register's value that a run may show before the program has seen a
// late reply; none may follow that.
constexpr long kMisfiledBeforeLate = 2;

struct LateCase {
    const char* name;
    bool serial;
    Framing framing;
    int delayMs;
};

void PrintTo(const LateCase& c, std::ostream* out) {
    *out << c.name;
}

struct LateRun {
    LateReplyTally tally;
    uint64_t requests = 0;  // that reached the slave
};

// Three channels on slave 1, function 3, U16, read every 0.1 s, for kRunMs.
void runOneSlave(const LateCase& c, const std::string& home, LateRun& run) {
    SimConfig config;
    config.framing = c.framing == Framing::Ascii ? SimFraming::Ascii : SimFraming::Rtu;
    config.link = c.serial ? SimLink::Pty : SimLink::Tcp;
    config.faults.delayMs = c.delayMs;
    std::vector<TalliedChannel> channels;
    for (int k = 0; k < 3; ++k) {
        config.presetHolding[uint16_t(100 + k)] = uint16_t(1000 + k);
        channels.push_back({"Reg" + std::to_string(k), std::to_string(1000 + k)});
    }
    SimServer slave(config);
    ASSERT_TRUE(slave.start()) << slave.error();

    ManagerRig rig(home);
    rig.timeOut = std::to_string(kTimeOutMs);
    if (c.serial)
        ASSERT_NO_FATAL_FAILURE(rig.useSerial(slave.ptyPath(), c.framing));
    else
        ASSERT_NO_FATAL_FAILURE(rig.useNode(slave.boundPort(), c.framing));
    for (int k = 0; k < 3; ++k) {
        WizardFields f = rig.channel(channels[size_t(k)].name, {1, kReadHolding, 100 + k, kU16, 0});
        f.readInterval = "0.1";
        ASSERT_NO_FATAL_FAILURE(rig.start(f));
    }
    rig.waitFor([] { return false; }, kRunMs);
    rig.mgr().StopAllChannels();
    rig.destroy();  // every file written and closed
    run.requests = slave.stats().requests;
    run.tally = tallyLateReplies(rig.logs(), channels);
}

std::string figures(const LateReplyTally& t) {
    return std::to_string(t.records) + " records, " + std::to_string(t.otherRegister) +
           " with another register's value, " + std::to_string(t.otherValue) +
           " with a value of no register, " + std::to_string(t.timeOutLines) + " time-outs, " +
           std::to_string(t.lateLines) + " late-reply lines" +
           (t.examples.empty() ? "" : "; e.g. " + t.examples.front());
}

class LateSlave : public ::testing::TestWithParam<LateCase> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(runOneSlave(GetParam(), dir.str(), run));
        std::printf("%s: %s\n", GetParam().name, figures(run.tally).c_str());
        // A run that hardly asked proves nothing.
        ASSERT_GE(run.requests, 3u);
    }
    TempDir dir;
    LateRun run;
};

TEST_P(LateSlave, NoRecordHoldsAnotherRegistersValue) {
    const LateReplyTally& t = run.tally;
    EXPECT_EQ(t.otherValue, 0) << figures(t);
    EXPECT_LE(t.otherRegister, kMisfiledBeforeLate) << figures(t);
    EXPECT_EQ(t.otherRegisterAfterLate, 0) << figures(t);
}

TEST_P(LateSlave, TheErrorLogNamesTheLateReplies) {
    EXPECT_GE(run.tally.lateLines, 1) << figures(run.tally);
}

INSTANTIATE_TEST_SUITE_P(Lines, LateSlave,
                         ::testing::Values(LateCase{"TcpRtu250", false, Framing::Rtu, 250},
                                           LateCase{"TcpRtu500", false, Framing::Rtu, 500},
                                           LateCase{"TcpAscii250", false, Framing::Ascii, 250},
                                           LateCase{"TcpAscii500", false, Framing::Ascii, 500},
                                           LateCase{"PtyRtu250", true, Framing::Rtu, 250},
                                           LateCase{"PtyRtu500", true, Framing::Rtu, 500},
                                           LateCase{"PtyAscii250", true, Framing::Ascii, 250},
                                           LateCase{"PtyAscii500", true, Framing::Ascii, 500}),
                         [](const ::testing::TestParamInfo<LateCase>& info) {
                             return std::string(info.param.name);
                         });

// The same slave answering well within the time-out: every reply is logged under its own
// register and nothing is called late.
class InTimeSlave : public LateSlave {};

TEST_P(InTimeSlave, EveryRecordHoldsItsOwnRegisterAndNoneIsCalledLate) {
    const LateReplyTally& t = run.tally;
    EXPECT_GE(t.records, 3 * kRunMs / 1000) << figures(t);
    EXPECT_EQ(t.otherRegister + t.otherValue, 0) << figures(t);
    EXPECT_EQ(t.lateLines, 0) << figures(t);
}

INSTANTIATE_TEST_SUITE_P(Lines, InTimeSlave,
                         ::testing::Values(LateCase{"TcpRtu10", false, Framing::Rtu, 10},
                                           LateCase{"TcpAscii10", false, Framing::Ascii, 10},
                                           LateCase{"PtyRtu10", true, Framing::Rtu, 10},
                                           LateCase{"PtyAscii10", true, Framing::Ascii, 10}),
                         [](const ::testing::TestParamInfo<LateCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tessarin
