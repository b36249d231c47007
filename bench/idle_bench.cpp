// Prints what an idle logger costs: the real tessarin-headless, as a service runs it, on a
// program folder of its own with 1 and with 50 devices, one channel each read every second
// from a simulated slave over TCP (RTU framing). Between two reads the logger has nothing to
// do, so its CPU and its wake-ups are the price of waiting. Both are taken for the whole
// process, every thread: CPU from the scheduler's run time of each thread, wake-ups as the
// threads' context switches (voluntary and not).
// `bench_idle_bench [--seconds N] [--headless PATH]`: N seconds measured per row (default
// 30), another headless binary (an older build, to compare).
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/demo_channels.h"
#include "channels/channel_manager.h"
#include "e2e/child_process.h"
#include "kill_loss.h"
#include "sim/sim_server.h"

using namespace tessarin;
namespace fs = std::filesystem;

namespace {

constexpr double kSettleSeconds = 5.0;

class QuietPrompts final : public Prompts {
public:
    bool askYesNo(const std::string&, const std::string&, Destroys) override { return false; }
    void showMessage(const std::string&, const std::string&) override {}
};

// CPU and context switches of every thread of `pid` so far.
struct ProcessTally {
    double cpuSeconds = 0;
    long long wakeups = 0;
    long long mainWakeups = 0;  // the main thread's alone
    long long preempted = 0;    // the involuntary ones: another task took the processor
    int threads = 0;
};

long long statusField(const std::string& status, const char* key) {
    const size_t at = status.find(key);
    return at == std::string::npos ? 0 : std::atoll(status.c_str() + at + std::strlen(key));
}

ProcessTally tally(pid_t pid) {
    ProcessTally t;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (!dir) return t;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string task = tasks + "/" + e->d_name;
        std::ifstream schedstat(task + "/schedstat");
        long long runNs = 0;
        if (!(schedstat >> runNs)) continue;  // ended meanwhile
        std::ifstream statusFile(task + "/status");
        const std::string status((std::istreambuf_iterator<char>(statusFile)),
                                 std::istreambuf_iterator<char>());
        const long long preempted = statusField(status, "\nnonvoluntary_ctxt_switches:");
        const long long switches = statusField(status, "\nvoluntary_ctxt_switches:") + preempted;
        t.preempted += preempted;
        t.cpuSeconds += double(runNs) / 1e9;
        t.wakeups += switches;
        if (std::to_string(pid) == e->d_name) t.mainWakeups = switches;
        ++t.threads;
    }
    ::closedir(dir);
    return t;
}

// The coarse figure the kernel keeps per process, in clock ticks: user + system time.
double tickCpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)),
                           std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    std::string field;
    for (size_t i = close + 2; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += text[i];
        }
    }
    // After the name: state is field 3, utime 14 and stime 15.
    if (fields.size() < 13) return 0;
    return double(std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str())) /
           double(::sysconf(_SC_CLK_TCK));
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A program folder under `home` with one device per slave, one holding register each (the
// demo's first channel), read every second.
bool storeChannels(const std::string& home, const std::vector<std::unique_ptr<SimServer>>& sims) {
    ChannelViews views;
    QuietPrompts prompts;
    ChannelManagerOptions options;
    options.keepChartPoints = false;
    ChannelManager manager(ProgramPaths::under(home), views, prompts, options);
    manager.FormCreate();
    for (size_t i = 0; i < sims.size(); ++i) {
        WizardFields f = DemoChannels(home + "/Log", '.').front();
        f.channelName = f.title = "Idle_" + std::to_string(i + 1);
        f.groupName = "Idle";
        f.readInterval = "1";
        f.node = "127.0.0.1:" + std::to_string(sims[i]->boundPort());
        manager.wizard() = f;
        manager.AddChannelClick(true);
    }
    return manager.deviceCount() == int(sims.size());
}

void row(const std::string& headless, int devices, double seconds, double cpuTarget,
         double wakeTarget) {
    std::vector<std::unique_ptr<SimServer>> sims;
    for (int d = 0; d < devices; ++d) {
        sims.push_back(std::make_unique<SimServer>(SimConfig{}));
        if (!sims.back()->start()) {
            std::printf("  %3d  the simulated slave did not start: %s\n", devices,
                        sims.back()->error().c_str());
            return;
        }
    }
    const fs::path home =
        fs::temp_directory_path() /
        ("tessarin-idle-bench-" + std::to_string(::getpid()) + "-" + std::to_string(devices));
    std::error_code ec;
    fs::remove_all(home, ec);
    if (!storeChannels(home.string(), sims)) {
        std::printf("  %3d  the channels could not be stored\n", devices);
        return;
    }
    test::ChildProcess logger;
    if (!logger.start({headless, "--home", home.string()}, (home / "stderr.txt").string())) {
        std::printf("  %3d  %s did not start\n", devices, headless.c_str());
        return;
    }
    const pid_t pid = logger.pid();
    std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
    const uint64_t records0 = bench::CountDataLogRecords((home / "Log").string());
    const ProcessTally a = tally(pid);
    const double ticks0 = tickCpuSeconds(pid);
    const double t0 = steadySeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const ProcessTally b = tally(pid);
    const double ticks1 = tickCpuSeconds(pid);
    const double t1 = steadySeconds();
    const uint64_t records1 = bench::CountDataLogRecords((home / "Log").string());

    const double stopAt = steadySeconds();
    const int exit = logger.stop(30000);
    const double stopMs = (steadySeconds() - stopAt) * 1000;

    const double span = t1 - t0;
    const double cpu = 100 * (b.cpuSeconds - a.cpuSeconds) / span;
    char wakeGoal[32] = "-";
    if (wakeTarget > 0) std::snprintf(wakeGoal, sizeof wakeGoal, "<= %.0f", wakeTarget);
    const auto perSecond = [&](long long before, long long after) {
        return double(after - before) / span;
    };
    const double wakes = perSecond(a.wakeups, b.wakeups);
    std::printf(
        "  %3d  %8.3f %% (<= %.2f)  [ticks %.3f %%]  %7.1f/s (%s; preempted %.1f/s)  main "
        "thread %5.1f/s  %2d threads  %5.2f records/s  stop %4.0f ms, exit %d\n",
        devices, cpu, cpuTarget, 100 * (ticks1 - ticks0) / span, wakes, wakeGoal,
        perSecond(a.preempted, b.preempted), perSecond(a.mainWakeups, b.mainWakeups), b.threads,
        double(records1 - records0) / span, stopMs, exit);
    std::fflush(stdout);
    fs::remove_all(home, ec);
}

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    double seconds = 30;
    std::string headless =
        (fs::read_symlink("/proc/self/exe").parent_path() / "tessarin-headless").string();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (a == "--headless" && i + 1 < argc) {
            headless = argv[++i];
        } else {
            std::fprintf(stderr, "Usage: %s [--seconds N] [--headless PATH]\n", argv[0]);
            return 2;
        }
    }
    std::printf(
        "Idle logger: %s, whole process; 1 channel per device read every 1 s from a simulated "
        "slave (RTU over TCP); %.0f s measured after %.0f s\n"
        "  devices  CPU of a core (target)  [from clock ticks]  wake-ups/s of all threads "
        "(target)\n",
        headless.c_str(), seconds, kSettleSeconds);
    row(headless, 1, seconds, 0.05, 5);
    row(headless, 50, seconds, 0.4, 0);
    return 0;
}
