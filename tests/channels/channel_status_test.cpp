// The channel list's "State", "Good", "Time-outs", "Errors" and "Last Reply (ms)": what the
// polling threads counted since each channel was started, and how its line stands.
#include "channels/channel_status.h"

#include <gtest/gtest.h>

#include "acquisition/seri_thread.h"
#include "support/manager_fixture.h"

namespace tessarin {
namespace {

using namespace test;

TEST(ChannelState, FollowsTheSlotThenTheLineThenTheLatestRequest) {
    struct Case {
        bool active;
        LineState line;
        ReplyOutcome latest;
        const char* text;
    };
    const Case cases[] = {
        {false, LineState::kOpen, ReplyOutcome::kTimeOut, "stopped"},
        {false, LineState::kConnecting, ReplyOutcome::kNone, "stopped"},
        {true, LineState::kOpen, ReplyOutcome::kNone, "running"},
        {true, LineState::kOpen, ReplyOutcome::kGood, "running"},
        {true, LineState::kOpen, ReplyOutcome::kTimeOut, "failing"},
        {true, LineState::kOpen, ReplyOutcome::kError, "failing"},
        {true, LineState::kConnecting, ReplyOutcome::kGood, "connecting"},
        {true, LineState::kMissing, ReplyOutcome::kGood, "device missing"},
        {true, LineState::kClosed, ReplyOutcome::kNone, "device missing"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ChannelStateText(ChannelStateOf(c.active, c.line, c.latest)), c.text)
            << c.active << " " << int(c.line) << " " << int(c.latest);
}

struct ChannelStatusFixture : ManagerFixture {
    const MainListRow& row(const std::string& name) {
        const int r = mgr->mainList().findCaptionIgnoreCase(name);
        EXPECT_GE(r, 0) << name;
        return mgr->mainList().row(std::max(r, 0));
    }
    WizardFields node(const std::string& name, const std::string& address) const {
        WizardFields f = fields(name);
        f.commType = 1;
        f.node = address;
        return f;
    }
};

// Slave 1 answers offset 10 and refuses offset 50 with an exception; slave 9 is not there.
TEST_F(ChannelStatusFixture, CountsEachOutcomeSinceTheStartAndShowsTheState) {
    start(fields("Ok"));
    start(fields("Refused", "Boiler", 50));
    WizardFields silent = fields("Silent");
    silent.slaveId = "9";
    start(silent);
    poll(2600);  // five requests each at 0.5 s

    const MainListRow& ok = row("Ok");
    EXPECT_EQ(ok.state, "running");
    EXPECT_GE(ok.status.good, 4u);
    EXPECT_EQ(ok.timeOuts, "0");
    EXPECT_EQ(ok.errors, "0");
    // The simulated slave answers 5 ms after the request.
    ASSERT_FALSE(ok.lastReply.empty());
    EXPECT_GE(std::stoi(ok.lastReply), 5);
    EXPECT_LE(std::stoi(ok.lastReply), 20);

    const MainListRow& refused = row("Refused");
    EXPECT_EQ(refused.state, "failing");
    EXPECT_EQ(refused.good, "0");
    EXPECT_EQ(refused.timeOuts, "0");
    EXPECT_GE(refused.status.errors, 4u);
    EXPECT_FALSE(refused.lastReply.empty());  // an exception is a reply too

    const MainListRow& quiet = row("Silent");
    EXPECT_EQ(quiet.state, "failing");
    EXPECT_EQ(quiet.good, "0");
    EXPECT_GE(quiet.status.timeOuts, 4u);
    EXPECT_EQ(quiet.errors, "0");
    EXPECT_EQ(quiet.lastReply, "");

    // Stopped: the counts stay as they were; started again: they count from 0.
    mgr->wizard() = fields("Ok");
    mgr->StopChannelClick();
    const uint32_t good = ok.status.good;
    poll(1500);
    EXPECT_EQ(row("Ok").state, "stopped");
    EXPECT_EQ(row("Ok").status.good, good);
    mgr->AddChannelClick();
    mgr->refreshListStatus();
    EXPECT_EQ(row("Ok").state, "running");
    EXPECT_EQ(row("Ok").good, "0");
    EXPECT_EQ(row("Ok").lastReply, "");
    poll(1200);
    EXPECT_GE(row("Ok").status.good, 2u);
}

// A node is connected by its polling thread, not by the start: the channel shows as
// connecting until the thread's first pass has tried.
TEST_F(ChannelStatusFixture, ANodeConnectsInItsPollingThreadAndShowsWhereItStands) {
    lines.onCreate = [this](FakeLine& line, const std::string& name) {
        if (name.find(":15029") != std::string::npos) line.openResult = false;
        rtu.attach(line);
    };
    start(node("Up", "127.0.0.1:15020"));
    start(node("Down", "127.0.0.1:15029"));
    ASSERT_EQ(mgr->deviceCount(), 2);
    EXPECT_FALSE(lines.lines["127.0.0.1:15020"]->opened);  // the start did not connect
    EXPECT_EQ(row("Up").state, "connecting");
    EXPECT_EQ(row("Down").state, "connecting");
    EXPECT_FALSE(views.state.editable);  // started: the wizard's pages are locked

    poll(1200);
    EXPECT_TRUE(lines.lines["127.0.0.1:15020"]->opened);
    EXPECT_EQ(row("Up").state, "running");
    EXPECT_GE(row("Up").status.good, 1u);
    EXPECT_EQ(row("Down").state, "device missing");
    EXPECT_EQ(std::count(views.messages.begin(), views.messages.end(),
                         "127.000.000.001:15029 : CANNOT BE OPENED, TRYING AGAIN"),
              1);
}

TEST_F(ChannelStatusFixture, ASerialPortThatIsNotThereIsADeviceMissing) {
    lines.onCreate = [](FakeLine& line, const std::string&) { line.openResult = false; };
    start(fields("A"));
    poll(600);
    EXPECT_EQ(row("A").state, "device missing");
}

}  // namespace
}  // namespace tessarin
