// Prints what an idle logger costs: the real tessarin-headless, as a service runs it, on a
// program folder of its own with 1 and with 50 devices, one channel each read every second
// from a simulated slave over TCP (RTU framing). Between two reads the logger has nothing to
// do, so its CPU and its wake-ups are the price of waiting. Both are taken for the whole
// process, every thread: CPU from the scheduler's run time of each thread, wake-ups as the
// threads' context switches (voluntary and not).
// Beside each row, the floor of the same work on this machine: plain C loops (a thread per
// slave: sleep to the next second, send the request, poll, receive), in a process of their
// own, measured alike; then the same loops appending each reply to a file of their own, as a
// logger must (opened, appended, closed: what a moved or deleted file needs).
// `bench_idle_bench [--seconds N] [--headless PATH]`: N seconds measured per row (default
// 30), another headless binary (an older build, to compare).
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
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

// The plain loop of one slave: the demo's first channel (slave 1, holding register 0) in RTU
// framing, once a second, until the process is ended.
[[noreturn]] void plainLoop(uint16_t port, const std::string& appendTo) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::_Exit(3);
    static const unsigned char request[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    timespec next{};
    ::clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
        ++next.tv_sec;
        ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        if (::send(fd, request, sizeof request, MSG_NOSIGNAL) != ssize_t(sizeof request))
            std::_Exit(4);
        unsigned char reply[256];
        size_t got = 0;
        while (got < 7) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) break;
            const ssize_t n = ::recv(fd, reply + got, sizeof reply - got, 0);
            if (n <= 0) std::_Exit(5);
            got += size_t(n);
        }
        if (!appendTo.empty()) {
            const int f = ::open(appendTo.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
            struct stat st {};
            ::fstat(f, &st);
            static const char line[] = "11;46377.7394777015;90.36\r\n";
            if (::write(f, line, sizeof line - 1) < 0) std::_Exit(6);
            ::close(f);
        }
    }
}

// `folder` empty: the loops append nothing.
int plainLoops(const std::string& ports, const std::string& folder) {
    std::vector<std::thread> loops;
    for (size_t at = 0; at < ports.size();) {
        const size_t comma = std::min(ports.find(',', at), ports.size());
        const auto port = uint16_t(std::atoi(ports.substr(at, comma - at).c_str()));
        const std::string file = folder.empty() ? "" : folder + "/" + std::to_string(port) + ".txt";
        loops.emplace_back([port, file] { plainLoop(port, file); });
        at = comma + 1;
    }
    for (std::thread& t : loops) t.join();
    return 0;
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

void measure(test::ChildProcess& logger, int devices, double seconds, double cpuTarget,
             double wakeTarget, const fs::path& home, bool appending = false) {
    const pid_t pid = logger.pid();
    const bool ours = !home.empty();
    std::this_thread::sleep_for(std::chrono::duration<double>(kSettleSeconds));
    const auto records = [&] {
        return ours ? bench::CountDataLogRecords((home / "Log").string()) : 0;
    };
    const uint64_t records0 = records();
    const ProcessTally a = tally(pid);
    const double ticks0 = tickCpuSeconds(pid);
    const double t0 = steadySeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const ProcessTally b = tally(pid);
    const double ticks1 = tickCpuSeconds(pid);
    const double t1 = steadySeconds();
    const uint64_t records1 = records();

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
    const double ticks = 100 * (ticks1 - ticks0) / span;
    const double preempted = perSecond(a.preempted, b.preempted);
    if (!ours) {
        std::printf(
            "  %3d  %8.3f %%   plain C loops%s  [ticks %.3f %%]  %7.1f/s (preempted %.1f/s)\n",
            devices, cpu, appending ? ", each reply appended to a file" : "", ticks, wakes,
            preempted);
    } else {
        std::printf(
            "  %3d  %8.3f %% (<= %.2f)  [ticks %.3f %%]  %7.1f/s (%s; preempted %.1f/s)  main "
            "thread %5.1f/s  %2d threads  %5.2f records/s  stop %4.0f ms, exit %d\n",
            devices, cpu, cpuTarget, ticks, wakes, wakeGoal, preempted,
            perSecond(a.mainWakeups, b.mainWakeups), b.threads, double(records1 - records0) / span,
            stopMs, exit);
    }
    std::fflush(stdout);
}

void row(const std::string& self, const std::string& headless, int devices, double seconds,
         double cpuTarget, double wakeTarget) {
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
    measure(logger, devices, seconds, cpuTarget, wakeTarget, home);
    fs::remove_all(home, ec);

    std::string ports;
    for (const auto& sim : sims)
        ports += (ports.empty() ? "" : ",") + std::to_string(sim->boundPort());
    for (const bool appending : {false, true}) {
        const fs::path folder = home.string() + "-plain";
        fs::create_directories(folder, ec);
        std::vector<std::string> argv = {self, "--plain-loops", ports};
        if (appending) argv.push_back(folder.string());
        test::ChildProcess plain;
        if (!plain.start(argv)) {
            std::printf("  %3d  the plain loops did not start\n", devices);
            return;
        }
        measure(plain, devices, seconds, -1, -1, {}, appending);
        fs::remove_all(folder, ec);
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    double seconds = 30;
    const fs::path self = fs::read_symlink("/proc/self/exe");
    std::string headless = (self.parent_path() / "tessarin-headless").string();
    if (argc >= 3 && std::string(argv[1]) == "--plain-loops")
        return plainLoops(argv[2], argc == 4 ? argv[3] : "");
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
    row(self.string(), headless, 1, seconds, 0.05, 5);
    row(self.string(), headless, 50, seconds, 0.4, 0);
    return 0;
}
