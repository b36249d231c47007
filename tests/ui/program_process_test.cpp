// The built program as a user starts it: SIGTERM closes without a question, writes every
// pending record and exits 0.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "acquisition/date_time.h"
#include "support/headless_process.h"
#include "ui/program_rig.h"

namespace tessarin {
namespace {

using namespace test;

// The time of the last record "n;time;value" (header lines hold no ';').
double lastRecordTime(const std::string& log) {
    std::istringstream in(log);
    std::string line;
    double last = 0;
    while (std::getline(in, line)) {
        const size_t a = line.find(';'), b = line.find(';', a + 1);
        if (a != std::string::npos && b != std::string::npos)
            last = std::stod(line.substr(a + 1, b - a - 1));
    }
    return last;
}

TEST(ProgramProcess, SigtermWritesThePendingRecordsAndExitsZero) {
    ProgramRig rig;
    if (const std::string why = rig.startSlave(); !why.empty()) GTEST_SKIP() << why;
    rig.storeChannels({{"Flow", "Plant", 1, 8, 1, 0}});
    const std::string out = rig.home() + "program.out";
    const pid_t pid = spawnWithOutput({TESSARIN_BINARY_DIR "/tessarin", "--home", rig.home()}, out);
    ASSERT_GT(pid, 0);
    const size_t stored = rig.dataLogs("Flow").size();
    auto grewBeyond = [&](size_t size, int timeoutMs) {
        for (int i = 0; i < timeoutMs / 10; ++i) {
            if (rig.dataLogs("Flow").size() > size) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    ASSERT_TRUE(grewBeyond(stored, 10'000)) << readFile(out);
    // Just after a periodic write, the next one is a while off: the records of the last
    // 0.7 s are still in memory when the signal comes.
    ASSERT_TRUE(grewBeyond(rig.dataLogs("Flow").size(), 3'000));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const std::string beforeStop = rig.dataLogs("Flow");
    const double stopTime = nowDateTime();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitExit(pid, 20), 0) << readFile(out);

    const std::string after = rig.dataLogs("Flow");
    EXPECT_GT(after.size(), beforeStop.size());
    const double last = lastRecordTime(after);
    EXPECT_GT(last, stopTime - 0.45 / 86400) << after;
    EXPECT_LT(last, stopTime + 5.0 / 86400);
}

TEST(ProgramProcess, HelpAndVersionAnswerWithoutAWindow) {
    TempDir dir;
    const struct {
        const char* option;
        std::vector<std::string> expected;
    } cases[] = {
        {"--version", {"Tessarin 1.01"}},
        {"--help", {"--home <DIR>", "--demo", "--version"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const std::string out = dir.str() + "/out.txt";
        const pid_t pid = spawnWithOutput({TESSARIN_BINARY_DIR "/tessarin", c.option}, out);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(waitExit(pid, 20), 0);
        const std::string text = readFile(out);
        for (const std::string& e : c.expected) EXPECT_NE(text.find(e), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace tessarin
