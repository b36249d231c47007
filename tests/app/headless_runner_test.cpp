// The headless logger as a user runs it: the demo in an empty program folder, stopped by
// SIGTERM, and a program folder it cannot use.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/headless_process.h"
#include "support/support.h"

extern char** environ;

namespace tessarin {
namespace {

namespace fs = std::filesystem;

const std::string kBinary = std::string(TESSARIN_BINARY_DIR) + "/tessarin-headless";

pid_t spawn(const std::vector<std::string>& args, const std::string& output) {
    return test::spawnWithOutput(args, output);
}
using test::waitExit;

size_t countLines(const std::string& text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

TEST(HeadlessRunner, DemoLogsUntilSigtermAndWritesEveryPendingRecord) {
    if (!fs::exists(kBinary)) GTEST_SKIP() << "tessarin-headless not built";
    test::TempDir tmp;
    const std::string home = tmp.str() + "/home";
    const std::string out = tmp.str() + "/out.txt";
    const pid_t pid = spawn({kBinary, "--demo", "--home", home}, out);
    ASSERT_GT(pid, 0);
    const fs::path sine = fs::path(home) / "Log/Demo/Sine_1/Sine_1.txt";
    for (int k = 0; k < 200 && !fs::exists(sine); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(sine)) << test::readFile(out);
    const size_t early = countLines(test::readFile(sine));
    std::this_thread::sleep_for(std::chrono::seconds(3));  // records now wait for the 50 s block
    kill(pid, SIGTERM);
    ASSERT_EQ(waitExit(pid, 20), 0) << test::readFile(out);
    // At 0.5 s intervals the 3 s since the first flush left several pending records.
    const std::string log = test::readFile(sine);
    EXPECT_GE(countLines(log), early + 4) << log;
    EXPECT_EQ(log.rfind("Sine\r\nSine wave\r\n2\r\n0;", 0), 0u);
    EXPECT_NE(test::readFile(out).find("Stopped; every pending record is written."),
              std::string::npos);
    EXPECT_TRUE(fs::exists(fs::path(home) / "conf.ini"));
}

TEST(HeadlessRunner, RefusesAProgramFolderItCannotUse) {
    if (!fs::exists(kBinary)) GTEST_SKIP() << "tessarin-headless not built";
    test::TempDir tmp;
    const std::string file = tmp.str() + "/not-a-folder";
    test::writeFile(file, "x");
    const std::string out = tmp.str() + "/out.txt";
    EXPECT_EQ(waitExit(spawn({kBinary, "--home", file}, out), 10), 2);
    EXPECT_NE(test::readFile(out).find("Cannot read the program folder"), std::string::npos);
    EXPECT_EQ(waitExit(spawn({kBinary, "--home", tmp.str() + "/missing"}, out), 10), 2);
    EXPECT_NE(test::readFile(out).find("does not exist"), std::string::npos);
}

}  // namespace
}  // namespace tessarin
