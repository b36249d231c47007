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

#include "support/support.h"

extern char** environ;

namespace tessarin {
namespace {

namespace fs = std::filesystem;

const std::string kBinary = std::string(TESSARIN_BINARY_DIR) + "/tessarin-headless";

pid_t spawn(const std::vector<std::string>& args, const std::string& output) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int waitExit(pid_t pid, int seconds) {
    int status = 0;
    for (int k = 0; k < seconds * 20; ++k) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -2;
}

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
