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
    // The next start logs into the next file; its first record is written at once.
    const std::string next = rig.logs() + "/Flow_1/Flow_2.txt";
    bool started = false;
    for (int i = 0; i < 500 && !started; ++i) {
        started = std::filesystem::exists(next);
        if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(started) << readFile(out);
    // Later records wait in memory for the periodic write, which is far off.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::string beforeStop = readFile(next);
    const double stopTime = nowDateTime();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(waitExit(pid, 20), 0) << readFile(out);

    const std::string after = readFile(next);
    EXPECT_GT(after.size(), beforeStop.size());
    const double last = lastRecordTime(after);
    EXPECT_GT(last, stopTime - 0.8 / 86400) << after;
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
