// The headless logger as a user runs it: the demo in an empty program folder, stopped by
// SIGTERM, logs it cannot write, and a program folder it cannot use.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/node_address.h"
#include "app/demo_channels.h"
#include "channels/channel_manager.h"
#include "sim/sim_server.h"
#include "support/channel_fakes.h"
#include "support/echoing_sim.h"
#include "support/headless_process.h"
#include "support/log_records.h"
#include "support/support.h"

extern char** environ;

namespace tessarin {
namespace {

namespace fs = std::filesystem;

const std::string kBinary = std::string(TESSARIN_BINARY_DIR) + "/tessarin-headless";

pid_t spawn(const std::vector<std::string>& args, const std::string& output) {
    return test::spawnWithOutput(args, output);
}

// As spawn, with files limited to `maxFileSize` bytes: every write past it fails with EFBIG,
// even for root, as on a full disk. The output goes to a pipe (a file would be limited too),
// whose read end is returned in `output`; it holds far more than the runner says here.
pid_t spawnWithFileSizeLimit(const std::vector<std::string>& args, int& output,
                             rlim_t maxFileSize) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit limit{maxFileSize, maxFileSize};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_IGN);  // kept across exec
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        execve(argv[0], argv.data(), environ);
        _exit(127);
    }
    ::close(fds[1]);
    output = fds[0];
    return pid;
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    ::close(fd);
    return text;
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
    std::this_thread::sleep_for(std::chrono::seconds(3));
    kill(pid, SIGTERM);
    ASSERT_EQ(waitExit(pid, 20), 0) << test::readFile(out);
    // At 0.5 s intervals the 3 s since the first write added several records.
    const std::string log = test::readFile(sine);
    EXPECT_GE(countLines(log), early + 4) << log;
    EXPECT_EQ(log.rfind("Sine\r\nSine wave\r\n2\r\n0;", 0), 0u);
    EXPECT_NE(test::readFile(out).find("Stopped; every pending record is written."),
              std::string::npos);
    EXPECT_TRUE(fs::exists(fs::path(home) / "conf.ini"));
}

TEST(HeadlessRunner, RecordsThatCannotBeWrittenAreReportedAndTheExitFails) {
    if (!fs::exists(kBinary)) GTEST_SKIP() << "tessarin-headless not built";
    test::TempDir tmp;
    const std::string home = tmp.str() + "/home";
    // The demo's RTU channels, stored against a simulated slave of this test's own (the
    // demo's fixed ports may be taken by another test).
    SimConfig config;
    SimServer sim(config);
    ASSERT_TRUE(sim.start()) << sim.error();
    int stored = 0;
    {
        test::RecordingChannelViews views;
        test::ScriptedPrompts prompts;
        ChannelManager manager(ProgramPaths::under(home), views, prompts);
        manager.FormCreate();
        for (WizardFields f : DemoChannels(home + "/Log", '.')) {
            if (f.node != "127.0.0.1:" + std::to_string(kDemoRtuPort)) continue;
            f.node = "127.0.0.1:" + std::to_string(sim.boundPort());
            manager.wizard() = f;
            manager.AddChannelClick(true);
            ++stored;
        }
        ASSERT_GT(stored, 1);
    }
    // Not a byte of log can be written.
    int output = -1;
    const pid_t pid =
        spawnWithFileSizeLimit({kBinary, "--home", home, "--seconds", "3"}, output, 1);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(waitExit(pid, 20), 1);
    const std::string text = readAll(output);
    // Once per channel while it fails, then what was lost at the exit.
    size_t failed = 0;
    for (size_t at = 0;
         (at = text.find(" : DATA LOG WRITE FAILED (File too large", at)) != std::string::npos;
         ++at)
        ++failed;
    EXPECT_EQ(failed, size_t(stored)) << text;
    // The file number depends on whether the storing run above wrote a first file.
    EXPECT_NE(
        text.find("Sine : DATA LOG WRITE FAILED (File too large: " + home + "/Log/Sine_1/Sine_"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find(".txt), RECORDS KEPT"), std::string::npos) << text;
    EXPECT_NE(text.find(" RECORDS COULD NOT BE WRITTEN TO THE DATA LOG"), std::string::npos)
        << text;
    EXPECT_NE(text.find("record(s) of " + std::to_string(stored) +
                        " channel(s) could not be written: Sine ("),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("every pending record is written"), std::string::npos) << text;
}

// Records of every data-log file under `folder` (a run may begin a new file).
size_t dataLogRecords(const fs::path& folder) {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        if (e.is_regular_file() && e.path().extension() == ".txt" &&
            e.path().filename().string().find("_error") == std::string::npos)
            n += test::readDataLogText(e.path().string()).records.size();
    return n;
}

// The main loop sleeps until there is work, and a stop is work: SIGTERM ends the run at
// once even when no reading is due for an hour, and every record of every reply the slave
// sent reaches the log (a reply the stop cut off in flight may be the one missing).
TEST(HeadlessRunner, SigtermEndsTheSleepAndEveryRecordIsWritten) {
    if (!fs::exists(kBinary)) GTEST_SKIP() << "tessarin-headless not built";
    for (const char* interval : {"3600", "0.1"}) {
        SCOPED_TRACE(std::string("interval ") + interval);
        test::TempDir tmp;
        const std::string home = tmp.str() + "/home";
        SimServer sim(SimConfig{});
        ASSERT_TRUE(sim.start()) << sim.error();
        {
            test::RecordingChannelViews views;
            test::ScriptedPrompts prompts;
            ChannelManager manager(ProgramPaths::under(home), views, prompts);
            manager.FormCreate();
            WizardFields f = DemoChannels(home + "/Log", '.').front();
            f.node = "127.0.0.1:" + std::to_string(sim.boundPort());
            f.readInterval = interval;
            manager.wizard() = f;
            manager.AddChannelClick(true);
            ASSERT_EQ(manager.deviceCount(), 1);
        }
        const uint64_t storing = sim.stats().replies;  // the storing run read it too
        const fs::path logs = fs::path(home) / "Log";
        const size_t stored = dataLogRecords(logs);
        const std::string out = tmp.str() + "/out.txt";
        const pid_t pid = spawn({kBinary, "--home", home}, out);
        ASSERT_GT(pid, 0);
        for (int k = 0; k < 400 && sim.stats().replies == storing; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_GT(sim.stats().replies, storing) << test::readFile(out);
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        kill(pid, SIGTERM);
        ASSERT_EQ(waitExit(pid, 20), 0) << test::readFile(out);
        EXPECT_NE(test::readFile(out).find("Stopped; every pending record is written."),
                  std::string::npos);
        const uint64_t replies = sim.stats().replies - storing;
        const size_t all = dataLogRecords(logs);
        ASSERT_GE(all, stored);
        const size_t written = all - stored;
        EXPECT_LE(written, replies);
        EXPECT_GE(written + 1, replies) << "records lost at the stop";
    }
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

// Only a device that start-up loading would load can be written to; the others are named.
TEST(HeadlessRunner, WriteRefusesADeviceTheProgramDoesNotStore) {
    if (!fs::exists(kBinary)) GTEST_SKIP() << "tessarin-headless not built";
    test::TempDir tmp;
    const std::string home = tmp.str() + "/home";
    fs::create_directories(home);
    // A stored node nobody listens on, and one the node dialog made without a channel.
    test::writeFile(home + "/conf.ini",
                    "DEVICES=127.000.000.001:00001;\r\nSet127.000.000.001:00001=1;0;\r\n"
                    "Set127.000.000.001:00002=1;0;\r\n");
    struct Case {
        std::string home, device;
        const char* said;
    };
    const Case cases[] = {
        {home, "/dev/ttyNOPE", "/dev/ttyNOPE is not a device of the program\n"},
        {home, "127.000.000.001:00002", "127.000.000.001:00002 is not a device of the program\n"},
        {tmp.str() + "/missing", "/dev/ttyS0",
         "/dev/ttyS0 is not a device of the program: the program folder"},
    };
    const std::string out = tmp.str() + "/out.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(
            waitExit(spawn({kBinary, "--home", c.home, "--write", c.device, "1", "1", "3"}, out),
                     20),
            1);
        EXPECT_NE(test::readFile(out).find(c.said), std::string::npos) << test::readFile(out);
    }
    EXPECT_FALSE(fs::exists(tmp.str() + "/missing"));

    // The stored one is tried, and fails for another reason.
    EXPECT_EQ(
        waitExit(spawn({kBinary, "--home", home, "--write", "127.000.000.001:00001", "1", "1", "3"},
                       out),
                 20),
        1);
    EXPECT_EQ(test::readFile(out).find("is not a device"), std::string::npos)
        << test::readFile(out);
}

// Over a line that hears itself the acknowledgement is a copy of the request, so the
// register is read back; the exit code says what that proved.
TEST(HeadlessRunner, WriteExitsZeroOnlyForAnAcknowledgementTheReadBackProves) {
    if (!fs::exists(kBinary)) GTEST_SKIP() << "tessarin-headless not built";
    test::TempDir tmp;
    const std::string home = tmp.str() + "/home";
    fs::create_directories(home);
    SimServer sim(test::EchoingSimWithMovingModel());
    ASSERT_TRUE(sim.start()) << sim.error();
    const std::string key = deviceKeyFromNodeText("127.0.0.1:" + std::to_string(sim.boundPort()));
    test::writeFile(home + "/conf.ini", "DEVICES=" + key + ";\r\nSet" + key + "=1;0;\r\n");

    struct Case {
        const char* slave;
        const char* offset;
        int exit;
        const char* said;
    };
    const Case cases[] = {
        {"9", "100", 1, "Not acknowledged: only the line's echo came back"},  // no slave 9
        {"1", "100", 0, "acknowledged\n"},
        {"1", "1", 3, "warning: Acknowledged, but offset 1 of slave 1 reads back "},
    };
    const std::string out = tmp.str() + "/out.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.slave) + " at " + c.offset);
        EXPECT_EQ(
            waitExit(
                spawn({kBinary, "--home", home, "--write", key, c.slave, c.offset, "-300"}, out),
                20),
            c.exit);
        EXPECT_NE(test::readFile(out).find(c.said), std::string::npos) << test::readFile(out);
    }
}

}  // namespace
}  // namespace tessarin
