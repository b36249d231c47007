// One slave with several registers of the same function and width, behind a line slower than
// the time-out: an RTU or ASCII reply does not say which register it answers, so a reply that
// comes after the next request went out must not be logged as that request's answer. The
// in-process simulated slave holds 1000, 1001, ... in its registers and answers every
// request late, or in time; each channel may log only its own register's value.
#include <gtest/gtest.h>

#include <memory>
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

std::string caseName(const ::testing::TestParamInfo<LateCase>& info) {
    return info.param.name;
}

// One simulated slave holding 1000, 1001, ... in its holding registers 100, 101, ..., and
// the rig's device on its line; each channel reads one of them (slave 1, function 3, U16)
// every 0.1 s.
struct OneSlave {
    explicit OneSlave(const std::string& home) : rig(home) {}

    void bringUp(const LateCase& c, int registers) {
        SimConfig config;
        config.framing = c.framing == Framing::Ascii ? SimFraming::Ascii : SimFraming::Rtu;
        config.link = c.serial ? SimLink::Pty : SimLink::Tcp;
        config.faults.delayMs = c.delayMs;
        for (int k = 0; k < registers; ++k) {
            config.presetHolding[uint16_t(100 + k)] = uint16_t(1000 + k);
            channels.push_back({"Reg" + std::to_string(k), std::to_string(1000 + k)});
        }
        slave = std::make_unique<SimServer>(config);
        ASSERT_TRUE(slave->start()) << slave->error();
        rig.timeOut = std::to_string(kTimeOutMs);
        if (c.serial)
            ASSERT_NO_FATAL_FAILURE(rig.useSerial(slave->ptyPath(), c.framing));
        else
            ASSERT_NO_FATAL_FAILURE(rig.useNode(slave->boundPort(), c.framing));
    }
    void start(int k) {
        WizardFields f = rig.channel(channels[size_t(k)].name, {1, kReadHolding, 100 + k, kU16, 0});
        f.readInterval = "0.1";
        rig.start(f);
    }
    LateReplyTally finish() {
        rig.mgr().StopAllChannels();
        rig.destroy();  // every file written and closed
        return tallyLateReplies(rig.logs(), channels);
    }

    std::unique_ptr<SimServer> slave;  // outlives the rig's polling threads
    ManagerRig rig;
    std::vector<TalliedChannel> channels;
};

std::string figures(const LateReplyTally& t) {
    return std::to_string(t.records) + " records, " + std::to_string(t.otherRegister) +
           " with another register's value, " + std::to_string(t.otherValue) +
           " with a value of no register, " + std::to_string(t.timeOutLines) + " time-outs, " +
           std::to_string(t.lateLines) + " late-reply lines" +
           (t.examples.empty() ? "" : "; e.g. " + t.examples.front());
}

class LateSlave : public ::testing::TestWithParam<LateCase> {
protected:
    // Three channels for kRunMs.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(line.bringUp(GetParam(), 3));
        for (int k = 0; k < 3; ++k) ASSERT_NO_FATAL_FAILURE(line.start(k));
        line.rig.waitFor([] { return false; }, kRunMs);
        tally = line.finish();
        std::printf("%s: %s\n", GetParam().name, figures(tally).c_str());
        // A run that hardly asked proves nothing.
        ASSERT_GE(line.slave->stats().requests, 3u);
    }
    TempDir dir;
    OneSlave line{dir.str()};
    LateReplyTally tally;
};

TEST_P(LateSlave, NoRecordHoldsAnotherRegistersValue) {
    const LateReplyTally& t = tally;
    EXPECT_EQ(t.otherValue, 0) << figures(t);
    EXPECT_LE(t.otherRegister, kMisfiledBeforeLate) << figures(t);
    EXPECT_EQ(t.otherRegisterAfterLate, 0) << figures(t);
}

TEST_P(LateSlave, TheErrorLogNamesTheLateReplies) {
    EXPECT_GE(tally.lateLines, 1) << figures(tally);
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
                         caseName);

// The same slave answering well within the time-out: every reply is logged under its own
// register and nothing is called late.
class InTimeSlave : public LateSlave {};

TEST_P(InTimeSlave, EveryRecordHoldsItsOwnRegisterAndNoneIsCalledLate) {
    const LateReplyTally& t = tally;
    EXPECT_GE(t.records, 3 * kRunMs / 1000) << figures(t);
    EXPECT_EQ(t.otherRegister + t.otherValue, 0) << figures(t);
    EXPECT_EQ(t.lateLines, 0) << figures(t);
}

INSTANTIATE_TEST_SUITE_P(Lines, InTimeSlave,
                         ::testing::Values(LateCase{"TcpRtu10", false, Framing::Rtu, 10},
                                           LateCase{"TcpAscii10", false, Framing::Ascii, 10},
                                           LateCase{"PtyRtu10", true, Framing::Rtu, 10},
                                           LateCase{"PtyAscii10", true, Framing::Ascii, 10}),
                         caseName);

// Starting a channel closes its line and opens it again. A serial slave goes on with the
// request it had before and its reply comes on the line opened again, where it must not pass
// for the next request's. Each channel here starts just after a request reached the slave,
// while the reply is on its way.
class ChannelStartMidReply : public ::testing::TestWithParam<LateCase> {};

TEST_P(ChannelStartMidReply, AReplyOnItsWayIsNotTakenForTheNextRequest) {
    constexpr int kChannels = 6;
    TempDir dir;
    OneSlave line(dir.str());
    ASSERT_NO_FATAL_FAILURE(line.bringUp(GetParam(), kChannels));
    ASSERT_NO_FATAL_FAILURE(line.start(0));
    for (int k = 1; k < kChannels; ++k) {
        const uint64_t before = line.slave->stats().requests;
        ASSERT_TRUE(line.rig.waitFor([&] { return line.slave->stats().requests > before; }, 5'000));
        ASSERT_NO_FATAL_FAILURE(line.start(k));
    }
    line.rig.waitFor([] { return false; }, 1'000);
    const LateReplyTally t = line.finish();
    EXPECT_GE(t.records, kChannels) << figures(t);
    EXPECT_EQ(t.otherRegister + t.otherValue, 0) << figures(t);
}

INSTANTIATE_TEST_SUITE_P(Lines, ChannelStartMidReply,
                         ::testing::Values(LateCase{"PtyRtu40", true, Framing::Rtu, 40},
                                           LateCase{"PtyAscii40", true, Framing::Ascii, 40}),
                         caseName);

}  // namespace
}  // namespace tessarin
