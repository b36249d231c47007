// Prints how fast and how cheaply transactions go over the wire: our polling thread beside a
// plain libmodbus loop and a loop of raw frames written and read by hand, against the same
// simulated slave (run in a child process, so the figures hold the loops' CPU alone), in
// interleaved rounds, over a pseudo-terminal at 115200 baud, RTU over TCP and Modbus TCP.
// Then the CPU of idle devices and the error of the actual interval between two requests.
// `bench_wire_bench --one pty|rtutcp|mbap ours,libmodbus,raw` runs the named loops one after the
// other against one slave, for a profiler or a system-call tracer; unpinned, or with a fifth
// argument `S,L` the slave on processor S and the loops on processor L.
#include <fcntl.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/checksums.h"
#include "acquisition/seri_thread.h"
#include "bench_channel.h"
#include "bench_stats.h"
#include "polling_probes.h"
#include "sim/sim_server.h"

using namespace tessarin;
using namespace tessarin::bench;
namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 5;
constexpr double kRoundSeconds = 1.5;
constexpr double kWarmSeconds = 0.3;
// The due rule (elapsed > interval, in whole milliseconds) lets one channel ask at most once
// a millisecond; a hundred channels on the same register let the line set the pace.
constexpr int kBusyChannels = 100;
constexpr double kIdleSeconds = 10.0;

enum class Link { Pty, RtuTcp, ModbusTcp };
const char* linkName(Link l) {
    return l == Link::Pty ? "pty 115200" : l == Link::RtuTcp ? "RTU over TCP" : "Modbus TCP";
}

// The slave in a child process: reports its port or pty path through a pipe, serves until
// killed.
struct Slave {
    pid_t pid = -1;
    std::string where;  // port or pty path
    ~Slave() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

void pinTo(int cpu) {
    if (cpu < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    ::sched_setaffinity(0, sizeof set, &set);
}

// `cpu` >= 0: the slave runs on that processor alone.
std::unique_ptr<Slave> startSlave(Link link, int cpu = -1) {
    int fds[2];
    if (::pipe(fds) != 0) return nullptr;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        pinTo(cpu);
        SimConfig config;
        config.link = link == Link::Pty ? SimLink::Pty : SimLink::Tcp;
        config.framing = link == Link::ModbusTcp ? SimFraming::Mbap : SimFraming::Rtu;
        config.modelTime = [] { return 0.0; };
        SimServer sim(config);
        std::string where = !sim.start()        ? std::string()
                            : link == Link::Pty ? sim.ptyPath()
                                                : std::to_string(sim.boundPort());
        where += "\n";
        (void)!::write(fds[1], where.data(), where.size());
        ::close(fds[1]);
        for (;;) ::pause();
    }
    ::close(fds[1]);
    auto slave = std::make_unique<Slave>();
    slave->pid = pid;
    char buffer[512];
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer - 1);
    ::close(fds[0]);
    if (n <= 1) return nullptr;
    slave->where.assign(buffer, size_t(n - 1));
    return slave;
}

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleepSeconds(double s) {
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

struct Round {
    double perSecond = 0;
    double cpuMsPer1000 = 0;
    // About 1 when the kernel worker that passes bytes through the pseudo-terminal runs on the
    // loop's processor, preempting it at each request; near 0 when it runs elsewhere.
    double preemptionsPerTx = 0;
    long failures = 0;
};

// Counts good samples on the polling thread.
class CountingViews final : public AcquisitionViews {
public:
    void appendSample(int, int, double, const std::string&) override {
        samples.fetch_add(1, std::memory_order_relaxed);
    }
    void setChannelValue(const std::string&, const std::string&) override {}
    void setMessage(const std::string& text) override {
        if (!text.empty()) failures.fetch_add(1, std::memory_order_relaxed);
    }
    std::atomic<long> samples{0};
    std::atomic<long> failures{0};
};

void makeDevice(TSeriThread& t, Link link, const std::string& where) {
    t.SetTimeCritical(true);
    if (link == Link::Pty) {
        t.SetTransport(kTransportSerial);
        t.SetPortName(where);
        t.SetBaudRate(115200);
    } else {
        t.CreateSocket();
        t.SetRemote("127.0.0.1", std::stoi(where));
        t.SetProtocol(link == Link::ModbusTcp ? kProtocolModbusTcp : kProtocolRtu);
    }
}

Round ourLoop(Link link, const std::string& where, const std::string& logDir) {
    CountingViews views;
    AcquisitionContext context;
    context.views = &views;
    TSeriThread thread(context);
    makeDevice(thread, link, where);
    for (int k = 0; k < kBusyChannels; ++k) {
        BenchChannel c;
        c.offset = 10;
        c.readInterval = 0;
        c.responseTime = 20;  // no longer holds back a whole reply
        c.timeOut = 200;
        c.logDirectory = logDir;
        fillBenchChannel(thread.Slot(k), k, c, systemClock());
    }
    thread.SetChannelListCount(kBusyChannels);
    thread.SetRunningCount(kBusyChannels);
    Round r;
    if (!thread.OpenPort()) return r;
    // Each channel's first sample creates its log folder and file and syncs them to disk, once
    // per file; the loops compared write no files, so that stays out of the measured time.
    const double opened = now();
    while (views.samples.load() < kBusyChannels && now() < opened + 10) sleepSeconds(0.01);
    sleepSeconds(kWarmSeconds);
    const long s0 = views.samples.load(), f0 = views.failures.load(), p0 = processPreemptions();
    const double c0 = processCpuSeconds(), t0 = now();
    sleepSeconds(kRoundSeconds);
    const long s1 = views.samples.load(), p1 = processPreemptions();
    const double c1 = processCpuSeconds(), t1 = now();
    r.failures = views.failures.load() - f0;
    thread.ClosePort();
    r.perSecond = double(s1 - s0) / (t1 - t0);
    r.cpuMsPer1000 = s1 > s0 ? (c1 - c0) * 1e6 / double(s1 - s0) : 0;
    r.preemptionsPerTx = s1 > s0 ? double(p1 - p0) / double(s1 - s0) : 0;
    return r;
}

// Runs `transaction` back to back for a round on this thread; it returns false on a failure.
template <typename Transaction>
Round timedLoop(Transaction transaction) {
    for (const double end = now() + kWarmSeconds; now() < end;) transaction();
    Round r;
    long done = 0;
    const long p0 = processPreemptions();
    const double c0 = processCpuSeconds(), t0 = now();
    const double end = t0 + kRoundSeconds;
    while (now() < end) (transaction() ? done : r.failures)++;
    const double c1 = processCpuSeconds(), t1 = now();
    const long p1 = processPreemptions();
    r.perSecond = double(done) / (t1 - t0);
    r.cpuMsPer1000 = done > 0 ? (c1 - c0) * 1e6 / double(done) : 0;
    r.preemptionsPerTx = done > 0 ? double(p1 - p0) / double(done) : 0;
    return r;
}

bool libmodbusAvailable(Link link) {
    return link != Link::RtuTcp;  // libmodbus speaks RTU on serial lines only
}

Round libmodbusLoop(Link link, const std::string& where) {
    modbus_t* ctx = link == Link::Pty ? modbus_new_rtu(where.c_str(), 115200, 'N', 8, 1)
                                      : modbus_new_tcp("127.0.0.1", std::stoi(where));
    Round r;
    if (!ctx) return r;
    modbus_set_slave(ctx, 1);
    modbus_set_response_timeout(ctx, 0, 200'000);
    if (modbus_connect(ctx) != 0) {
        modbus_free(ctx);
        return r;
    }
    r = timedLoop([&] {
        uint16_t value = 0;
        return modbus_read_registers(ctx, 10, 1, &value) == 1 && value == 42;
    });
    modbus_close(ctx);
    modbus_free(ctx);
    return r;
}

int openRaw(Link link, const std::string& where) {
    if (link == Link::Pty) {
        const int fd = ::open(where.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        if (fd < 0 || ::tcgetattr(fd, &t) != 0) return -1;
        ::cfmakeraw(&t);
        ::cfsetspeed(&t, B115200);
        ::tcsetattr(fd, TCSANOW, &t);
        return fd;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(std::stoi(where)));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// The least a master can do: write the frame, read until the reply's length, check it.
Round rawLoop(Link link, const std::string& where) {
    const int fd = openRaw(link, where);
    Round r;
    if (fd < 0) return r;
    const bool mbap = link == Link::ModbusTcp;
    uint16_t transaction = 0;
    r = timedLoop([&] {
        uint8_t request[14] = {0, 0, 0, 0, 0, 6, 1, 3, 0, 10, 0, 1};  // room for a CRC
        uint8_t* frame = request;
        int size = 12, want = 11;
        if (mbap) {
            ++transaction;
            request[0] = uint8_t(transaction >> 8);
            request[1] = uint8_t(transaction);
        } else {
            frame = request + 6;
            const uint16_t crc = Crc16(frame, 6);
            frame[6] = uint8_t(crc);
            frame[7] = uint8_t(crc >> 8);
            size = 8;
            want = 7;
        }
        if (::write(fd, frame, size_t(size)) != size) return false;
        uint8_t reply[64];
        int have = 0;
        while (have < want) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) return false;
            const ssize_t n = ::read(fd, reply + have, size_t(want - have));
            if (n <= 0) return false;
            have += int(n);
        }
        if (mbap) return reply[0] == request[0] && reply[1] == request[1] && reply[10] == 42;
        const uint16_t crc = Crc16(reply, 5);
        return reply[5] == uint8_t(crc) && reply[6] == uint8_t(crc >> 8) && reply[4] == 42;
    });
    ::close(fd);
    return r;
}

// Which processor serves the slave and which the loops decides how long a hand-over between
// them takes (on a virtual machine by far the largest part of a transaction over a pty), and
// the scheduler settles on a different pair in each round. The comparison runs on one fixed
// pair for every loop: the two processors of this process's set that were least busy just
// before. -1, -1 when there are fewer than two.
struct CpuPair {
    int slave = -1;
    int loops = -1;
};

std::vector<std::pair<int, long long>> busyTicks() {
    std::vector<std::pair<int, long long>> out;
    FILE* f = std::fopen("/proc/stat", "r");
    if (!f) return out;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        int cpu;
        long long user, nice, system, idle, iowait, irq, softirq, steal;
        if (std::sscanf(line, "cpu%d %lld %lld %lld %lld %lld %lld %lld %lld", &cpu, &user, &nice,
                        &system, &idle, &iowait, &irq, &softirq, &steal) == 9)
            out.emplace_back(cpu, user + nice + system + irq + softirq + steal);
    }
    std::fclose(f);
    return out;
}

CpuPair quietestCpus() {
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) return {};
    const auto before = busyTicks();
    sleepSeconds(0.3);
    const auto after = busyTicks();
    std::vector<std::pair<long long, int>> busy;
    for (const auto& [cpu, ticks] : after)
        for (const auto& [cpu0, ticks0] : before)
            if (cpu == cpu0 && CPU_ISSET(cpu, &allowed)) busy.emplace_back(ticks - ticks0, cpu);
    if (busy.size() < 2) return {};
    std::sort(busy.begin(), busy.end());
    return {busy[0].second, busy[1].second};
}

double median(std::vector<double> v) {
    return percentiles(std::move(v)).median;
}

void throughput(const std::string& logDir) {
    std::printf(
        "Transactions back to back, %d rounds of %.1f s per loop, interleaved; our loop "
        "polls %d channels\n(the due rule gives one channel at most one request per "
        "millisecond). CPU is the bench process's alone: the slave runs in a child.\n\n",
        kRounds, kRoundSeconds, kBusyChannels);
    const CpuPair cpus = quietestCpus();
    cpu_set_t own;
    const bool pinned = cpus.loops >= 0 && ::sched_getaffinity(0, sizeof own, &own) == 0;
    if (pinned) {
        std::printf("The slave runs on processor %d, every loop on processor %d.\n\n", cpus.slave,
                    cpus.loops);
        pinTo(cpus.loops);  // our polling thread inherits it
    }
    std::printf("%-13s %-9s %12s %14s %16s %16s\n", "link", "loop", "tx/s median", "CPU ms/1000 tx",
                "ours/loop tx/s", "ours/loop CPU");
    for (const Link link : {Link::Pty, Link::RtuTcp, Link::ModbusTcp}) {
        auto slave = startSlave(link, cpus.slave);
        if (!slave) {
            std::printf("%-13s the simulated slave did not start\n", linkName(link));
            continue;
        }
        std::vector<double> rate[3], cpu[3], rateRatio[3], cpuRatio[3], preempted[3];
        long failures[3] = {0, 0, 0};
        for (int round = 0; round < kRounds; ++round) {
            const Round ours = ourLoop(link, slave->where, logDir);
            Round others[3] = {ours, {}, {}};
            if (libmodbusAvailable(link)) others[1] = libmodbusLoop(link, slave->where);
            others[2] = rawLoop(link, slave->where);
            for (int k = 0; k < 3; ++k) {
                if (others[k].perSecond <= 0) continue;
                rate[k].push_back(others[k].perSecond);
                preempted[k].push_back(others[k].preemptionsPerTx);
                cpu[k].push_back(others[k].cpuMsPer1000);
                failures[k] += others[k].failures;
                rateRatio[k].push_back(ours.perSecond / others[k].perSecond);
                cpuRatio[k].push_back(ours.cpuMsPer1000 / others[k].cpuMsPer1000);
            }
        }
        const char* names[] = {"ours", "libmodbus", "raw"};
        for (int k = 0; k < 3; ++k) {
            if (rate[k].empty()) {
                std::printf(
                    "%-13s %-9s %12s\n", linkName(link), names[k],
                    k == 1 && !libmodbusAvailable(link) ? "n/a (no RTU over TCP)" : "did not run");
                continue;
            }
            std::printf("%-13s %-9s %12.0f %14.1f", linkName(link), names[k], median(rate[k]),
                        median(cpu[k]));
            if (k > 0) std::printf(" %16.3f %16.3f", median(rateRatio[k]), median(cpuRatio[k]));
            if (failures[k] > 0) std::printf("   (%ld failed)", failures[k]);
            std::printf("\n");
        }
        std::printf("%-13s per-round ours/libmodbus tx/s:", "");
        for (double x : rateRatio[1]) std::printf(" %.3f", x);
        std::printf("\n%-13s per-round ours/raw tx/s:", "");
        for (double x : rateRatio[2]) std::printf(" %.3f", x);
        for (int k = 0; k < 3; ++k) {
            if (preempted[k].empty()) continue;
            std::printf("\n%-13s per-round %s preemptions per tx:", "", names[k]);
            for (double x : preempted[k]) std::printf(" %.2f", x);
        }
        std::printf("\n\n");
    }
    if (pinned) ::sched_setaffinity(0, sizeof own, &own);
}

void idle(const std::string& logDir) {
    auto slave = startSlave(Link::RtuTcp);
    if (!slave) return;
    std::printf("Idle devices: 1 channel at 1 s each, RTU over TCP, %.0f s measured\n",
                kIdleSeconds);
    for (const int devices : {1, 10}) {
        std::vector<std::unique_ptr<TSeriThread>> threads;
        std::vector<std::unique_ptr<CountingViews>> views;
        for (int d = 0; d < devices; ++d) {
            views.push_back(std::make_unique<CountingViews>());
            AcquisitionContext context;
            context.views = views.back().get();
            threads.push_back(std::make_unique<TSeriThread>(context));
            TSeriThread& t = *threads.back();
            makeDevice(t, Link::RtuTcp, slave->where);
            BenchChannel c;
            c.offset = 10;
            c.readInterval = 1000;
            c.responseTime = 20;
            c.timeOut = 200;
            c.logDirectory = logDir;
            fillBenchChannel(t.Slot(0), d, c, systemClock());
            t.SetChannelListCount(1);
            t.SetRunningCount(1);
            t.OpenPort();
        }
        sleepSeconds(1.5);
        const double c0 = processCpuSeconds(), t0 = now();
        long s0 = 0;
        for (auto& v : views) s0 += v->samples.load();
        sleepSeconds(kIdleSeconds);
        const double c1 = processCpuSeconds(), t1 = now();
        long s1 = 0;
        for (auto& v : views) s1 += v->samples.load();
        std::printf("  %2d device(s): %.3f %% of a core, %ld samples\n", devices,
                    100.0 * (c1 - c0) / (t1 - t0), s1 - s0);
        for (auto& t : threads) t->ClosePort();
    }
    std::printf("\n");
}

void intervalError(const std::string& logDir) {
    auto slave = startSlave(Link::RtuTcp);
    if (!slave) return;
    std::printf(
        "Interval error (time between two requests of one channel minus the read "
        "interval), 1 channel, RTU over TCP\n");
    for (const uint32_t interval : {10u, 100u}) {
        IntervalViews views;
        AcquisitionContext context;
        context.views = &views;
        TSeriThread thread(context);
        views.watch(thread);
        makeDevice(thread, Link::RtuTcp, slave->where);
        BenchChannel c;
        c.offset = 10;
        c.readInterval = interval;
        c.responseTime = 20;
        c.timeOut = 200;
        c.logDirectory = logDir;
        fillBenchChannel(thread.Slot(0), 0, c, systemClock());
        thread.SetChannelListCount(1);
        thread.SetRunningCount(1);
        if (!thread.OpenPort()) continue;
        sleepSeconds(interval == 10 ? 5.0 : 20.0);
        thread.ClosePort();
        std::vector<double> errors;
        const auto& notes = views.notes();
        for (size_t k = 2; k < notes.size(); ++k)
            errors.push_back(double(notes[k].requestTicks - notes[k - 1].requestTicks) * 1000.0 /
                                 double(systemClock().frequency()) -
                             double(interval));
        const Percentiles p = percentiles(errors);
        std::printf("  %3u ms: median %.3f ms, p99 %.3f ms, max %.3f ms over %zu intervals\n",
                    interval, p.median, p.p99, p.max, p.count);
        // Elapsed counts whole milliseconds and must exceed the interval, so the earliest a
        // request may go is interval + 1 ms after the last; what comes on top is the loop's.
        std::vector<double> late;
        for (double e : errors) late.push_back(e - 1.0);
        const Percentiles q = percentiles(late);
        std::printf(
            "          after the first due moment (interval + 1 ms): median %.3f ms, p99 "
            "%.3f ms, max %.3f ms\n",
            q.median, q.p99, q.max);
    }
}

// The figures of one loop run alone in a fresh copy of this program (a new slave and pty),
// as printed by --one; false when it did not run.
bool freshRun(const char* loop, CpuPair cpus, double& perSecond, double& cpuMs) {
    // Read here: inside popen's shell /proc/self/exe is the shell.
    static const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string command = self + " --one pty " + std::string(loop) + " " +
                                std::to_string(cpus.slave) + "," + std::to_string(cpus.loops);
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return false;
    char line[256];
    bool found = false;
    while (std::fgets(line, sizeof line, out))
        if (const char* at = std::strstr(line, ": "))
            found = std::sscanf(at + 2, "%lf tx/s, %lf CPU", &perSecond, &cpuMs) == 2 || found;
    return ::pclose(out) == 0 && found;
}

// Run in one process one after the other, a loop's rate depends on the loop before it (where
// the kernel's pty worker was left running); each loop in a process of its own, in alternating
// order, takes that out of the comparison.
void freshProcesses() {
    if (!libmodbusAvailable(Link::Pty)) return;
    const CpuPair cpus = quietestCpus();
    if (cpus.loops < 0) return;
    constexpr int kFreshRounds = 8;
    std::printf(
        "pty 115200, ours and libmodbus each in a fresh process (new slave and pty), %d rounds, "
        "order alternating, slave on processor %d, loops on %d\n",
        kFreshRounds, cpus.slave, cpus.loops);
    std::vector<double> ratio, cpuRatio, ours, theirs;
    for (int round = 0; round < kFreshRounds; ++round) {
        double r[2] = {0, 0}, c[2] = {0, 0};
        const char* names[2] = {"ours", "libmodbus"};
        bool ok = true;
        for (int i = 0; i < 2; ++i) {
            const int k = round % 2 == 0 ? i : 1 - i;
            ok = freshRun(names[k], cpus, r[k], c[k]) && ok;
        }
        if (!ok || r[1] <= 0 || c[1] <= 0) continue;
        ours.push_back(r[0]);
        theirs.push_back(r[1]);
        ratio.push_back(r[0] / r[1]);
        cpuRatio.push_back(c[0] / c[1]);
    }
    if (ratio.empty()) {
        std::printf("  did not run\n\n");
        return;
    }
    std::printf("  tx/s median: ours %.0f, libmodbus %.0f; ours/libmodbus tx/s %.3f, CPU %.3f\n",
                median(ours), median(theirs), median(ratio), median(cpuRatio));
    std::printf("  per-round ours/libmodbus tx/s:");
    for (double x : ratio) std::printf(" %.3f", x);
    std::printf("\n\n");
}

int profileLoops(const std::string& linkName_, const std::string& loopNames,
                 const std::string& logDir, CpuPair cpus) {
    const Link link = linkName_ == "pty"      ? Link::Pty
                      : linkName_ == "rtutcp" ? Link::RtuTcp
                                              : Link::ModbusTcp;
    auto slave = startSlave(link, cpus.slave);
    if (!slave) return 1;
    pinTo(cpus.loops);
    std::string loops = loopNames + ",";
    for (size_t at; (at = loops.find(',')) != std::string::npos; loops.erase(0, at + 1)) {
        const std::string one = loops.substr(0, at);
        const Round r = one == "ours"        ? ourLoop(link, slave->where, logDir)
                        : one == "libmodbus" ? libmodbusLoop(link, slave->where)
                                             : rawLoop(link, slave->where);
        std::printf("%s %s: %.0f tx/s, %.1f CPU ms/1000 tx, %.2f preemptions/tx, %ld failed\n",
                    linkName(link), one.c_str(), r.perSecond, r.cpuMsPer1000, r.preemptionsPerTx,
                    r.failures);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    const fs::path logDir =
        fs::temp_directory_path() / ("tessarin-wire-bench-" + std::to_string(::getpid()));
    fs::create_directories(logDir);
    if ((argc == 4 || argc == 5) && std::string(argv[1]) == "--one") {
        CpuPair cpus;
        if (argc == 5 && std::sscanf(argv[4], "%d,%d", &cpus.slave, &cpus.loops) != 2) return 2;
        const int rc = profileLoops(argv[2], argv[3], logDir.string(), cpus);
        std::error_code ec;
        fs::remove_all(logDir, ec);
        return rc;
    }
    throughput(logDir.string());
    freshProcesses();
    idle(logDir.string());
    intervalError(logDir.string());
    std::error_code ec;
    fs::remove_all(logDir, ec);
    return 0;
}
