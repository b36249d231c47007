// Prints how fast and how cheaply transactions go over the wire: our polling thread beside a
// plain libmodbus loop and a loop of raw frames written and read by hand, against the same
// simulated slave (run in a child process, so the figures hold the loops' CPU alone), in
// interleaved rounds, RTU over TCP and Modbus TCP; over a pseudo-terminal at 115200 baud each
// loop runs in a fresh process of its own. Then the error of the actual interval between two
// requests. (What idle devices cost is measured on the whole program by bench_idle_bench.)
// `bench_wire_bench --one pty|rtutcp|mbap ours,libmodbus,raw` runs the named loops one after the
// other against one slave, for a profiler or a system-call tracer; unpinned, or with a fifth
// argument `S,L` the slave on processor S and the loops on processor L, and with a sixth, a
// slave already running there (a port or pty path). `--interval` measures the interval error
// alone, `--paced` the loops against a slave that answers 1 ms late.
#include <fcntl.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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
#include "acquisition/delivery_queue.h"
#include "acquisition/seri_thread.h"
#include "bench_channel.h"
#include "bench_stats.h"
#include "polling_probes.h"
#include "tally_views.h"
#include "sim/sim_server.h"

using namespace tessarin;
using namespace tessarin::bench;
namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 6;
constexpr double kRoundSeconds = 1.5;
constexpr double kWarmSeconds = 0.3;
// The due rule (elapsed > interval, in whole milliseconds) lets one channel ask at most once
// a millisecond; a hundred channels on the same register let the line set the pace.
constexpr int kBusyChannels = 100;
// The window empties the delivery queue this long after the notice of its first item.
constexpr double kDrainSeconds = 0.04;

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
std::unique_ptr<Slave> startSlave(Link link, int cpu = -1, int delayMs = 0) {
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
        config.faults.delayMs = delayMs;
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
    double userMsPer1000 = 0;  // the part of it spent outside the kernel
    // About 1 when the kernel worker that passes bytes through the pseudo-terminal runs on the
    // loop's processor, preempting it at each request; near 0 when it runs elsewhere.
    double preemptionsPerTx = 0;
    long failures = 0;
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

// Sleeps `seconds` as the window does between drains of the delivery queue, and drains it
// last, so that `views` has counted every sample delivered until then.
void drainFor(DeliveryQueue& queue, AcquisitionViews& views, double seconds) {
    for (const double end = now() + seconds; now() < end;) {
        sleepSeconds(std::min(kDrainSeconds, std::max(0.0, end - now())));
        queue.drainTo(views);
    }
    queue.drainTo(views);
}

// The program's own polling: kBusyChannels channels on the device, each sample decoded,
// formatted, appended to its channel's data log and handed to the window's delivery queue.
Round ourLoop(Link link, const std::string& where, const std::string& logDir) {
    TallyViews views;
    DeliveryQueue deliveries;
    AcquisitionContext context;
    context.views = &deliveries;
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
        // A channel writes its first file (and syncs it and its folders) a second after its
        // start; due at once, that happens before the measured time instead of inside it.
        thread.Slot(k).lastFlushTime -= 1.0 / 86400;
    }
    thread.SetChannelListCount(kBusyChannels);
    thread.SetRunningCount(kBusyChannels);
    Round r;
    if (!thread.OpenPort()) return r;
    // Each channel's first sample creates its log folder and file and syncs them to disk, once
    // per file; the loops compared write no files, so that stays out of the measured time.
    // The periodic appends after it (one per channel a second) are measured.
    const double opened = now();
    while (views.samples.load() < 2 * kBusyChannels && now() < opened + 10)
        drainFor(deliveries, views, 0.01);
    drainFor(deliveries, views, kWarmSeconds);
    const long s0 = views.samples.load(), f0 = views.failures.load(), p0 = processPreemptions();
    const double c0 = processCpuSeconds(), u0 = processUserCpuSeconds(), t0 = now();
    drainFor(deliveries, views, kRoundSeconds);
    const long s1 = views.samples.load(), p1 = processPreemptions();
    const double c1 = processCpuSeconds(), u1 = processUserCpuSeconds(), t1 = now();
    r.failures = views.failures.load() - f0;
    thread.ClosePort();
    r.perSecond = double(s1 - s0) / (t1 - t0);
    r.cpuMsPer1000 = s1 > s0 ? (c1 - c0) * 1e6 / double(s1 - s0) : 0;
    r.userMsPer1000 = s1 > s0 ? (u1 - u0) * 1e6 / double(s1 - s0) : 0;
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
    const double c0 = processCpuSeconds(), u0 = processUserCpuSeconds(), t0 = now();
    const double end = t0 + kRoundSeconds;
    while (now() < end) (transaction() ? done : r.failures)++;
    const double c1 = processCpuSeconds(), u1 = processUserCpuSeconds(), t1 = now();
    const long p1 = processPreemptions();
    r.perSecond = double(done) / (t1 - t0);
    r.cpuMsPer1000 = done > 0 ? (c1 - c0) * 1e6 / double(done) : 0;
    r.userMsPer1000 = done > 0 ? (u1 - u0) * 1e6 / double(done) : 0;
    r.preemptionsPerTx = done > 0 ? double(p1 - p0) / double(done) : 0;
    return r;
}

bool libmodbusAvailable(Link link) {
    return link != Link::RtuTcp;  // libmodbus speaks RTU on serial lines only
}

// A loop that came before may have left a request in flight, closed before its reply came;
// that reply waits in the pty for the next opener, which then runs one request ahead of its
// replies and is paid twice for every wait. Our thread empties the line before each request;
// the other loops start from an empty line instead, and they ask two registers in turn, so a
// reply to the previous request fails the check instead of passing for this one's.
void emptyLine(int fd) {
    sleepSeconds(0.02);
    ::tcflush(fd, TCIFLUSH);
    uint8_t away[256];
    for (pollfd p{fd, POLLIN, 0}; ::poll(&p, 1, 0) > 0 && ::read(fd, away, sizeof away) > 0;) {
    }
}

// Register 9 holds the slave id (1), register 10 holds 42.
constexpr uint16_t kAskedRegister[2] = {9, 10};
constexpr uint16_t kAskedValue[2] = {1, 42};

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
    if (link == Link::Pty) emptyLine(modbus_get_socket(ctx));
    int turn = 0;
    r = timedLoop([&] {
        uint16_t value = 0;
        turn ^= 1;
        return modbus_read_registers(ctx, kAskedRegister[turn], 1, &value) == 1 &&
               value == kAskedValue[turn];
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
    if (link == Link::Pty) emptyLine(fd);
    const bool mbap = link == Link::ModbusTcp;
    uint16_t transaction = 0;
    int turn = 0;
    r = timedLoop([&] {
        turn ^= 1;
        uint8_t request[14] = {0, 0, 0, 0, 0, 6, 1, 3, 0, uint8_t(kAskedRegister[turn]), 0, 1};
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
        const uint8_t value = uint8_t(kAskedValue[turn]);
        if (mbap) return reply[0] == request[0] && reply[1] == request[1] && reply[10] == value;
        const uint16_t crc = Crc16(reply, 5);
        return reply[5] == uint8_t(crc) && reply[6] == uint8_t(crc >> 8) && reply[4] == value;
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

const char* const kLoopNames[] = {"ours", "libmodbus", "raw"};

// What each loop does for one transaction, so that the figures are read for what they are.
void describeLoops() {
    std::printf(
        "The loops, against the same simulated slave, one holding register per transaction:\n"
        "  ours       the program's polling thread with %d channels on one device, all due at "
        "once: per\n"
        "             transaction it builds the request, sends it, waits on the line and its "
        "wake signal, reads\n"
        "             the reply, checks it (transaction id, or CRC and echo), decodes, scales "
        "and formats the\n"
        "             value, appends a record to the channel's data log (each file written "
        "once a second),\n"
        "             counts the reply and queues sample and value for the window (drained "
        "every %.0f ms here,\n"
        "             as the window's timer does; the drain's CPU is counted too)\n"
        "  libmodbus  modbus_read_registers of one register, and a compare of the value\n"
        "  raw        write the frame, poll, read until the reply's length, check its CRC or "
        "transaction id\n"
        "             and value: the least a master can do\n"
        "CPU is the bench process's alone (the slave runs in a child); 'user' is the part of it "
        "outside the\nkernel.\n\n",
        kBusyChannels, kDrainSeconds * 1000);
}

std::string loopLabel(int k) {
    return k == 0 ? "ours " + std::to_string(kBusyChannels) + "ch" : kLoopNames[k];
}

// One loop's rounds, and ours beside it in the same rounds.
struct LoopFigures {
    std::vector<double> rate, cpu, user, preempted, rateRatio, cpuRatio;
    long failures = 0;

    void add(const Round& r, const Round& ours) {
        if (r.perSecond <= 0 || r.cpuMsPer1000 <= 0) return;
        rate.push_back(r.perSecond);
        cpu.push_back(r.cpuMsPer1000);
        user.push_back(r.userMsPer1000);
        preempted.push_back(r.preemptionsPerTx);
        failures += r.failures;
        rateRatio.push_back(ours.perSecond / r.perSecond);
        cpuRatio.push_back(ours.cpuMsPer1000 / r.cpuMsPer1000);
    }
};

// A row per loop: medians, and ours against it; then ours against each, round by round.
void printLoops(const char* link, const LoopFigures (&f)[3], const char* missing) {
    for (int k = 0; k < 3; ++k) {
        if (f[k].rate.empty()) {
            std::printf("%-13s %-10s %12s\n", link, loopLabel(k).c_str(), missing);
            continue;
        }
        std::printf("%-13s %-10s %12.0f %14.1f %9.1f", link, loopLabel(k).c_str(),
                    median(f[k].rate), median(f[k].cpu), median(f[k].user));
        if (k > 0) std::printf(" %16.3f %16.3f", median(f[k].rateRatio), median(f[k].cpuRatio));
        if (f[k].failures > 0) std::printf("   (%ld failed)", f[k].failures);
        std::printf("\n");
    }
    for (int k = 1; k < 3; ++k) {
        if (f[k].rate.empty()) continue;
        std::printf("%-13s per-round ours/%s tx/s:", "", kLoopNames[k]);
        for (double x : f[k].rateRatio) std::printf(" %.3f", x);
        std::printf("\n%-13s per-round ours/%s CPU: ", "", kLoopNames[k]);
        for (double x : f[k].cpuRatio) std::printf(" %.3f", x);
        std::printf("\n");
    }
}

// Over TCP the loops run one after the other in this process. Over a pseudo-terminal that
// made the order matter (the kernel worker that passes the bytes stays where the loop before
// left it): those loops run in fresh processes, below.
void throughput(const std::string& logDir) {
    std::printf(
        "Transactions back to back over TCP, %d rounds of %.1f s per loop, interleaved (ours "
        "first in even\nrounds, last in odd ones); the due rule gives one channel at most one "
        "request per millisecond.\n\n",
        kRounds, kRoundSeconds);
    const CpuPair cpus = quietestCpus();
    cpu_set_t own;
    const bool pinned = cpus.loops >= 0 && ::sched_getaffinity(0, sizeof own, &own) == 0;
    if (pinned) {
        std::printf("The slave runs on processor %d, every loop on processor %d.\n\n", cpus.slave,
                    cpus.loops);
        pinTo(cpus.loops);  // our polling thread inherits it
    }
    std::printf("%-13s %-10s %12s %14s %9s %16s %16s\n", "link", "loop", "tx/s median",
                "CPU ms/1000 tx", "user ms", "ours/loop tx/s", "ours/loop CPU");
    for (const Link link : {Link::RtuTcp, Link::ModbusTcp}) {
        auto slave = startSlave(link, cpus.slave);
        if (!slave) {
            std::printf("%-13s the simulated slave did not start\n", linkName(link));
            continue;
        }
        LoopFigures figures[3];
        std::vector<double> ratioByOrder[3][2];  // [loop][ours first]
        for (int round = 0; round < kRounds; ++round) {
            // Ours goes first in even rounds and last in odd ones, so no loop always follows
            // the same one.
            Round r[3];
            const bool oursFirst = round % 2 == 0;
            if (oursFirst) r[0] = ourLoop(link, slave->where, logDir);
            if (libmodbusAvailable(link)) r[1] = libmodbusLoop(link, slave->where);
            r[2] = rawLoop(link, slave->where);
            if (!oursFirst) r[0] = ourLoop(link, slave->where, logDir);
            if (r[0].perSecond <= 0) continue;
            for (int k = 0; k < 3; ++k) {
                figures[k].add(r[k], r[0]);
                if (r[k].perSecond > 0)
                    ratioByOrder[k][oursFirst].push_back(r[0].perSecond / r[k].perSecond);
            }
        }
        printLoops(linkName(link), figures,
                   libmodbusAvailable(link) ? "did not run" : "n/a (no RTU over TCP)");
        for (int k = 1; k < 3; ++k)
            if (!ratioByOrder[k][0].empty() && !ratioByOrder[k][1].empty())
                std::printf("%-13s ours/%s tx/s, median with ours first %.3f, last %.3f\n", "",
                            kLoopNames[k], median(ratioByOrder[k][1]), median(ratioByOrder[k][0]));
        for (int k = 0; k < 3; ++k) {
            if (figures[k].preempted.empty()) continue;
            std::printf("%-13s per-round %s preemptions per tx:", "", kLoopNames[k]);
            for (double x : figures[k].preempted) std::printf(" %.2f", x);
            std::printf("\n");
        }
        std::printf("\n");
    }
    if (pinned) ::sched_setaffinity(0, sizeof own, &own);
}

// On a real line at 115200 baud these two frames alone take 1.3 ms; a slave that answers
// 1 ms after each request shows what the loops' own time per transaction weighs there.
void pacedPty(const std::string& logDir) {
    if (!libmodbusAvailable(Link::Pty)) return;
    const CpuPair cpus = quietestCpus();
    auto slave = startSlave(Link::Pty, cpus.slave, 1);
    if (!slave) return;
    constexpr int kPacedRounds = 8;
    std::printf("pty, the slave answering 1 ms after each request, %d rounds, order alternating\n",
                kPacedRounds);
    cpu_set_t own;
    const bool pinned = cpus.loops >= 0 && ::sched_getaffinity(0, sizeof own, &own) == 0;
    if (pinned) pinTo(cpus.loops);
    std::vector<double> ours, theirs, ratio, cpuRatio;
    for (int round = 0; round < kPacedRounds; ++round) {
        Round r[2];
        for (int i = 0; i < 2; ++i) {
            const int k = round % 2 == 0 ? i : 1 - i;
            r[k] = k == 0 ? ourLoop(Link::Pty, slave->where, logDir)
                          : libmodbusLoop(Link::Pty, slave->where);
        }
        if (r[0].perSecond <= 0 || r[1].perSecond <= 0) continue;
        ours.push_back(r[0].perSecond);
        theirs.push_back(r[1].perSecond);
        ratio.push_back(r[0].perSecond / r[1].perSecond);
        if (r[1].cpuMsPer1000 > 0) cpuRatio.push_back(r[0].cpuMsPer1000 / r[1].cpuMsPer1000);
    }
    if (pinned) ::sched_setaffinity(0, sizeof own, &own);
    if (ratio.empty()) {
        std::printf("  did not run\n\n");
        return;
    }
    std::printf(
        "  tx/s median: ours %.1f, libmodbus %.1f; ours/libmodbus tx/s %.3f (%.3f-%.3f), CPU "
        "%.3f\n\n",
        median(ours), median(theirs), median(ratio), *std::min_element(ratio.begin(), ratio.end()),
        *std::max_element(ratio.begin(), ratio.end()), median(cpuRatio));
}

// Milliseconds this machine's processors waited for the host (steal time), all together.
double stolenMs() {
    std::FILE* f = std::fopen("/proc/stat", "r");
    if (!f) return 0;
    unsigned long long v[8] = {};
    const int n = std::fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2],
                              &v[3], &v[4], &v[5], &v[6], &v[7]);
    std::fclose(f);
    return n == 8 ? double(v[7]) * 1000.0 / double(::sysconf(_SC_CLK_TCK)) : 0;
}

// Lateness of our thread's requests after their first due moment over `seconds`.
std::vector<double> ourLateness(const Slave& slave, const std::string& logDir, uint32_t interval,
                                double seconds) {
    IntervalViews views;
    AcquisitionContext context;
    context.views = &views;
    TSeriThread thread(context);
    views.watch(thread);
    makeDevice(thread, Link::RtuTcp, slave.where);
    BenchChannel c;
    c.offset = 10;
    c.readInterval = interval;
    c.responseTime = 20;
    c.timeOut = 200;
    c.logDirectory = logDir;
    fillBenchChannel(thread.Slot(0), 0, c, systemClock());
    // The first file and its syncs come after the first sample, in an interval not counted.
    thread.Slot(0).lastFlushTime -= 1.0 / 86400;
    thread.SetChannelListCount(1);
    thread.SetRunningCount(1);
    if (!thread.OpenPort()) return {};
    sleepSeconds(seconds);
    thread.ClosePort();
    // Elapsed counts whole milliseconds and must exceed the interval, so the earliest a
    // request may go is interval + 1 ms after the last; what comes on top is the loop's.
    std::vector<double> late;
    const auto& notes = views.notes();
    for (size_t k = 2; k < notes.size(); ++k)
        late.push_back(double(notes[k].requestTicks - notes[k - 1].requestTicks) * 1000.0 /
                           double(systemClock().frequency()) -
                       double(interval) - 1.0);
    return late;
}

// The same wait in its plainest form: a thread with the same priority that sleeps to an
// absolute deadline interval + 1 ms after it last woke, and notes how late it woke.
std::vector<double> timerLateness(uint32_t interval, double seconds) {
    std::vector<double> late;
    std::thread t([&] {
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        for (int nice = -10; nice < 0; nice += 5)
            if (::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), nice) == 0) break;
        const auto ns = [] {
            timespec ts;
            ::clock_gettime(CLOCK_MONOTONIC, &ts);
            return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
        };
        const int64_t end = ns() + int64_t(seconds * 1e9);
        for (int64_t last = ns(); last < end;) {
            const int64_t due = last + (int64_t(interval) + 1) * 1'000'000;
            const timespec at{time_t(due / 1'000'000'000), long(due % 1'000'000'000)};
            while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
            }
            last = ns();
            late.push_back(double(last - due) / 1e6);
        }
    });
    t.join();
    return late;
}

void intervalError(const std::string& logDir) {
    auto slave = startSlave(Link::RtuTcp);
    if (!slave) return;
    constexpr int kRounds = 4;
    std::printf(
        "Interval error, 1 channel, RTU over TCP: how late each request goes after the first "
        "moment the due rule allows (interval + 1 ms after the last request; the error against "
        "the interval itself is 1 ms more). Beside it a plain timer sleep of the same length "
        "and priority, %d rounds interleaved, and the time the host took the processors away "
        "(steal)\n",
        kRounds);
    for (const uint32_t interval : {10u, 100u}) {
        const double seconds = interval == 10 ? 2.5 : 10.0;
        std::vector<double> ours, timer;
        double stolen = 0;
        for (int round = 0; round < kRounds; ++round) {
            const double s0 = stolenMs();
            const auto a = ourLateness(*slave, logDir, interval, seconds);
            const auto b = timerLateness(interval, seconds);
            stolen += stolenMs() - s0;
            ours.insert(ours.end(), a.begin(), a.end());
            timer.insert(timer.end(), b.begin(), b.end());
        }
        const Percentiles p = percentiles(ours), q = percentiles(timer);
        std::printf(
            "  %3u ms: ours median %.3f ms, p99 %.3f ms, max %.3f ms over %zu intervals; timer "
            "sleep median %.3f ms, p99 %.3f ms, max %.3f ms; steal %.0f ms in %.0f s\n",
            interval, p.median, p.p99, p.max, p.count, q.median, q.p99, q.max, stolen,
            2 * kRounds * seconds);
    }
    std::printf("\n");
}

// The figures of one loop run alone in a fresh copy of this program against the slave at
// `pty`, as printed by --one; false when it did not run.
bool freshRun(const char* loop, CpuPair cpus, const std::string& pty, Round& r) {
    // Read here: inside popen's shell /proc/self/exe is the shell.
    static const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string command = self + " --one pty " + std::string(loop) + " " +
                                std::to_string(cpus.slave) + "," + std::to_string(cpus.loops) +
                                " " + pty;
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return false;
    char line[256];
    bool found = false;
    while (std::fgets(line, sizeof line, out))
        if (const char* at = std::strstr(line, ": "))
            found = std::sscanf(at + 2, "%lf tx/s, %lf CPU ms/1000 tx (user %lf)", &r.perSecond,
                                &r.cpuMsPer1000, &r.userMsPer1000) == 3 ||
                    found;
    return ::pclose(out) == 0 && found && r.perSecond > 0 && r.cpuMsPer1000 > 0;
}

// Each loop in a process of its own, in turn, against the same slave, so that nothing one
// loop leaves in the process (threads, memory, the processor it was last on) can favour the
// next; the order turns each round.
void freshProcesses() {
    const CpuPair cpus = quietestCpus();
    if (cpus.loops < 0) return;
    auto slave = startSlave(Link::Pty, cpus.slave);
    if (!slave) return;
    constexpr int kFreshRounds = 8;
    std::printf(
        "pty 115200, each loop in a fresh process (same slave), %d rounds, order turning each "
        "round, slave on\nprocessor %d, loops on %d\n",
        kFreshRounds, cpus.slave, cpus.loops);
    LoopFigures figures[3];
    for (int round = 0; round < kFreshRounds; ++round) {
        int order[3] = {0, 1, 2};
        std::rotate(order, order + round % 3, order + 3);
        if (round % 2 == 1) std::reverse(order, order + 3);
        Round r[3];
        bool ok = true;
        for (const int k : order) ok = freshRun(kLoopNames[k], cpus, slave->where, r[k]) && ok;
        if (!ok) continue;
        for (int k = 0; k < 3; ++k) figures[k].add(r[k], r[0]);
    }
    printLoops("pty 115200", figures, "did not run");
    std::printf("\n");
}

// With `where` the loops ask that running slave (a port or pty path) instead of a new one.
int profileLoops(const std::string& linkName_, const std::string& loopNames,
                 const std::string& logDir, CpuPair cpus, const std::string& where) {
    const Link link = linkName_ == "pty"      ? Link::Pty
                      : linkName_ == "rtutcp" ? Link::RtuTcp
                                              : Link::ModbusTcp;
    auto slave = where.empty() ? startSlave(link, cpus.slave) : std::make_unique<Slave>();
    if (!slave) return 1;
    if (!where.empty()) slave->where = where;
    pinTo(cpus.loops);
    std::string loops = loopNames + ",";
    for (size_t at; (at = loops.find(',')) != std::string::npos; loops.erase(0, at + 1)) {
        const std::string one = loops.substr(0, at);
        const Round r = one == "ours"        ? ourLoop(link, slave->where, logDir)
                        : one == "libmodbus" ? libmodbusLoop(link, slave->where)
                                             : rawLoop(link, slave->where);
        std::printf(
            "%s %s: %.0f tx/s, %.1f CPU ms/1000 tx (user %.1f), %.2f preemptions/tx, %ld failed\n",
            linkName(link), one.c_str(), r.perSecond, r.cpuMsPer1000, r.userMsPer1000,
            r.preemptionsPerTx, r.failures);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    const fs::path logDir =
        fs::temp_directory_path() / ("tessarin-wire-bench-" + std::to_string(::getpid()));
    fs::create_directories(logDir);
    const std::string mode = argc >= 2 ? argv[1] : "";
    int rc = 0;
    if (argc >= 4 && argc <= 6 && mode == "--one") {
        CpuPair cpus;
        if (argc >= 5 && std::sscanf(argv[4], "%d,%d", &cpus.slave, &cpus.loops) != 2) return 2;
        rc = profileLoops(argv[2], argv[3], logDir.string(), cpus, argc == 6 ? argv[5] : "");
    } else if (argc == 2 && mode == "--interval") {
        intervalError(logDir.string());
    } else if (argc == 2 && mode == "--paced") {
        pacedPty(logDir.string());
    } else {
        describeLoops();
        throughput(logDir.string());
        freshProcesses();
        pacedPty(logDir.string());
        intervalError(logDir.string());
    }
    std::error_code ec;
    fs::remove_all(logDir, ec);
    return rc;
}
