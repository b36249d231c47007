// A channel's records across removal, slot reuse and restarts, and names that may not be
// reused in another letter case.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "acquisition/date_time.h"
#include "sim/sim_server.h"
#include "support/log_records.h"
#include "support/manager_fixture.h"

namespace tessarin {
namespace {

namespace fs = std::filesystem;
using test::kPort;
using test::ManagerFixture;

// Numbers 0, 1, 2... with nothing else in between.
void expectNumberedFromZero(const test::DataLogText& log, const std::string& what) {
    for (size_t k = 0; k < log.records.size(); ++k)
        ASSERT_EQ(log.records[k].number, int(k)) << what << " record " << k;
}

TEST_F(ManagerFixture, RemovedChannelKeepsItsRecordsAndItsSlotStartsClean) {
    start(fields("A"));
    poll(5000);  // most of A's records are still waiting for their 50 s block
    const size_t pointsA = mgr->charts().findSeries(0, 0, "A")->size();
    ASSERT_GE(pointsA, 8u);
    prompts.answers = {true};
    mgr->wizard() = fields("A");
    mgr->DeleteChannelClick();

    const test::DataLogText a = test::readDataLogText(logs() + "/A_1/A_1.txt");
    EXPECT_EQ(a.records.size(), pointsA);
    expectNumberedFromZero(a, "A");

    start(fields("B", "Boiler", 0, 0));
    ASSERT_EQ(mgr->channelList(0), std::vector<std::string>{"B"});  // A's slot again
    poll(3000);
    mgr->StopAllChannels();
    const size_t pointsB = mgr->charts().findSeries(0, 0, "B")->size();
    const test::DataLogText b = test::readDataLogText(logs() + "/B_1/B_1.txt");
    EXPECT_EQ(b.header, (std::vector<std::string>{"B", "Title of B", "0"}));
    EXPECT_EQ(b.records.size(), pointsB);
    expectNumberedFromZero(b, "B");
    EXPECT_EQ(test::readDataLogText(logs() + "/A_1/A_1.txt").records.size(), pointsA);
}

TEST_F(ManagerFixture, NameOfAnotherChannelInAnyLetterCaseIsRefused) {
    start(fields("Temp"));
    WizardFields other = fields("Other");
    other.comPort = "/dev/ttyFAKE1";
    start(other);
    ASSERT_TRUE(prompts.shown.empty()) << prompts.shown[0];
    mgr->wizard() = fields("Temp");
    mgr->StopChannelClick();  // a stopped "Temp" would be restarted under the new spelling

    struct Case {
        std::string name;
        std::string port;
    } cases[] = {
        {"temp", kPort},            // same device: the restart path
        {"TEMP", "/dev/ttyFAKE1"},  // another device
        {"Temp", "/dev/ttyFAKE1"},  // same spelling, another device: the same channel file
        {"oTHER", kPort},           // a running channel elsewhere
    };
    const std::string conf0 = conf();
    const std::string chn0 = chn("Temp");
    for (const Case& c : cases) {
        prompts.shown.clear();
        WizardFields f = fields(c.name);
        f.comPort = c.port;
        start(f);
        ASSERT_EQ(prompts.shown.size(), 1u) << c.name << " on " << c.port;
        EXPECT_NE(prompts.shown[0].find("already used"), std::string::npos) << prompts.shown[0];
        EXPECT_EQ(slot(0, 0).channelName, "Temp");
        EXPECT_FALSE(slot(0, 0).active.load());
        EXPECT_EQ(mgr->channelList(0), std::vector<std::string>{"Temp"});
        EXPECT_EQ(mgr->channelList(1), std::vector<std::string>{"Other"});
        EXPECT_EQ(conf(), conf0);
        EXPECT_EQ(chn("Temp"), chn0);
    }
    for (const auto& e : fs::directory_iterator(paths().channelFolder))
        EXPECT_TRUE(e.path().filename() == "Temp.chn" || e.path().filename() == "Other.chn")
            << e.path();
    // The channel's own spelling still restarts it.
    prompts.shown.clear();
    start(fields("Temp"));
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_TRUE(slot(0, 0).active.load());
}

// "Stop Logging" and at once "Start Logging", again and again, while the slave answers each
// request late: the restart must wait for the visit under way, so every record is dated
// within the run and the log runs on in one folder with unbroken numbers.
TEST(ChannelRestart, RestartDuringAVisitKeepsTheLogWhole) {
    SimConfig sc;
    sc.faults.delayMs = 25;
    SimServer sim(sc);
    ASSERT_TRUE(sim.start()) << sim.error();
    test::TempDir home;
    test::RecordingChannelViews views;
    test::ScriptedPrompts prompts;
    ChannelManager mgr(ProgramPaths::under(home.str() + "/prog"), views, prompts, {});
    WizardFields f;
    f.channelName = "R";
    f.groupName = "G";
    f.readInterval = "0.01";
    f.responseTime = "30";
    f.timeOut = "100";
    f.commType = 1;
    f.node = "127.0.0.1:" + std::to_string(sim.boundPort());
    f.slaveId = "1";
    f.function = 1;
    f.offset = "10";
    f.ioType = 1;
    f.directory = home.str() + "/logs";
    f.valueFormat = 0;
    f.newFileInterval = "60";
    f.newFolderInterval = "24";

    const double begin = nowDateTime();
    // A second channel keeps the device busy, so that its passes never idle.
    WizardFields q = f;
    q.channelName = "Q";
    q.offset = "9";
    for (const WizardFields& w : {q, f}) {
        mgr.wizard() = w;
        mgr.AddChannelClick();
    }
    ASSERT_TRUE(mgr.thread(0).IsPortOpen());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int k = 0; k < 25; ++k) {
        mgr.wizard() = f;
        mgr.StopChannelClick();
        mgr.AddChannelClick();
        ASSERT_TRUE(mgr.thread(0).Slot(1).active.load());
        std::this_thread::sleep_for(std::chrono::milliseconds(70 + 9 * (k % 7)));
        mgr.applyDeliveries();
    }
    mgr.StopAllChannels();
    const double end = nowDateTime();

    for (const char* name : {"R", "Q"}) {
        const std::string folder = f.directory + "/" + name;
        EXPECT_FALSE(fs::exists(folder + "_2")) << name;
        const test::DataLogText log = test::readDataLogText(folder + "_1/" + name + "_1.txt");
        // Each restart pauses the device, which cuts Q's visit under way short.
        ASSERT_GE(log.records.size(), name == std::string("R") ? 10u : 1u) << name;
        expectNumberedFromZero(log, name);
        const double slack = 2.0 / 86400;
        for (const test::LogRecord& r : log.records) {
            EXPECT_GE(r.time, begin - slack) << name << " " << r.number;
            EXPECT_LE(r.time, end + slack) << name << " " << r.number;
        }
    }
}

}  // namespace
}  // namespace tessarin
