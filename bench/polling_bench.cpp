// Prints what a real polling thread achieves over loopback TCP against the in-process
// simulated slave and, when its script is there, against a pymodbus slave: samples per second
// beside the ceiling of the loop's own rules and of the line (measured by a raw loop against
// the same slave), the error of the actual interval between two requests of a channel
// against its read interval, and the CPU per 1000 requests. Also prints, as an anchor, the
// RTU serial line limits.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/checksums.h"
#include "acquisition/modbus_rtu.h"
#include "acquisition/seri_thread.h"
#include "bench_channel.h"
#include "bench_stats.h"
#include "loop_ceiling.h"
#include "polling_probes.h"
#include "sim/sim_server.h"

// The end-to-end tests' pymodbus slave, started and ended by pid.
#include "e2e/child_process.h"
#include "e2e/pymodbus_slave.h"

using namespace tessarin;
using namespace tessarin::bench;
namespace fs = std::filesystem;

namespace {

constexpr double kWarmSeconds = 0.5;
constexpr double kMeasureSeconds = 4.0;
constexpr uint32_t kTimeOutMs = 200;
constexpr int kChannelCounts[] = {1, 10, 100};
constexpr uint32_t kIntervalsMs[] = {10, 100};
constexpr double kTargetP99ErrorMs = 2.0;
constexpr double kTargetCeilingShare = 0.95;

// One slave to poll: where it listens and which registers it has.
struct Target {
    std::string name;
    uint16_t port = 0;
    uint32_t responseMs = 1;
    uint8_t slaveId = 1;
    uint32_t firstOffset = 0;    // channels take holding registers from here on...
    uint32_t registerCount = 1;  // ...round and round over this many
};

struct RunResult {
    bool opened = false;
    double samplesPerSecond = 0;
    Percentiles intervalError;  // actual request-to-request interval minus the read interval
    int late = 0;               // replies read only when the wait ran out
    int failures = 0;
    uint64_t requests = 0;
    double processCpuMsPer1000 = 0;
    double threadCpuMsPer1000 = 0;
};

double ticksToMs(int64_t ticks) {
    return double(ticks) * 1000.0 / double(systemClock().frequency());
}

void sleepSeconds(double s) {
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

// A function 3 channel of one register, filled as a channel start fills it.
void fillSlot(DeviceStr_& s, int index, const Target& target, uint32_t intervalMs,
              const std::string& logDir) {
    BenchChannel c;
    c.slaveId = target.slaveId;
    c.offset = target.firstOffset + uint32_t(index) % target.registerCount;
    c.readInterval = intervalMs;
    c.responseTime = target.responseMs;
    c.timeOut = kTimeOutMs;
    c.logDirectory = logDir;
    fillBenchChannel(s, index, c, systemClock());
}

RunResult runPolling(const Target& target, int channels, uint32_t intervalMs,
                     const std::string& logDir) {
    IntervalViews views;
    CountingLines lines;
    AcquisitionContext context;
    context.views = &views;
    context.lines = &lines;
    RunResult r;
    TSeriThread thread(context);
    views.watch(thread);
    thread.SetTimeCritical(true);
    thread.CreateSocket();
    thread.SetRemote("127.0.0.1", target.port);
    for (int k = 0; k < channels; ++k) fillSlot(thread.Slot(k), k, target, intervalMs, logDir);
    thread.SetChannelListCount(channels);
    thread.SetRunningCount(channels);
    if (!thread.OpenPort()) return r;
    r.opened = true;

    sleepSeconds(kWarmSeconds);
    const int64_t from = systemClock().counter();
    const uint64_t requests0 = lines.writes();
    const int failures0 = views.failures();
    const double cpu0 = processCpuSeconds();
    sleepSeconds(kMeasureSeconds);
    const int64_t to = systemClock().counter();
    const uint64_t requests1 = lines.writes();
    const double cpu1 = processCpuSeconds();
    r.failures = views.failures() - failures0;
    thread.ClosePort();

    // Per channel, the intervals between samples whose requests lie in the window; the rate
    // is taken from each channel's first to last request there, free of the window's edges.
    struct Span {
        int64_t first = -1, last = -1;
        long samples = 0;
    };
    auto spans = std::vector<Span>(size_t(channels));
    std::vector<double> errors;
    const SampleNote* first = nullptr;
    const SampleNote* last = nullptr;
    long samples = 0;
    for (const SampleNote& n : views.notes()) {
        if (n.requestTicks < from || n.requestTicks >= to) continue;
        ++samples;
        if (!first) first = &n;
        last = &n;
        Span& c = spans[size_t(n.slot)];
        if (c.last >= 0) errors.push_back(ticksToMs(n.requestTicks - c.last) - double(intervalMs));
        if (c.first < 0) c.first = n.requestTicks;
        c.last = n.requestTicks;
        ++c.samples;
        if (ticksToMs(n.deliveredTicks - n.requestTicks) > double(target.responseMs) + 10.0)
            ++r.late;
    }
    for (const Span& c : spans)
        if (c.samples > 1)
            r.samplesPerSecond += double(c.samples - 1) * 1000.0 / ticksToMs(c.last - c.first);
    r.intervalError = percentiles(std::move(errors));
    r.requests = requests1 - requests0;
    if (r.requests > 0) {
        r.processCpuMsPer1000 = (cpu1 - cpu0) * 1e6 / double(r.requests);
        if (first && last && samples > 1)
            r.threadCpuMsPer1000 =
                (last->threadCpuSeconds - first->threadCpuSeconds) * 1e6 / double(samples - 1);
    }
    return r;
}

// What the line itself carries: raw RTU frames written and read back to back against the
// target for `seconds`, the reply's length and CRC checked. 0 when it cannot connect.
double lineTransactionsPerSecond(const Target& target, double seconds) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(target.port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0) ::close(fd);
        return 0;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    uint8_t request[8] = {
        target.slaveId, 3, uint8_t(target.firstOffset >> 8), uint8_t(target.firstOffset), 0, 1};
    const uint16_t crc = Crc16(request, 6);
    request[6] = uint8_t(crc);
    request[7] = uint8_t(crc >> 8);
    // A reply that does not come ends the count, at the last one that did.
    long done = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    auto last = start;
    while (last < end) {
        if (::write(fd, request, sizeof request) != ssize_t(sizeof request)) break;
        uint8_t reply[16];
        int have = 0;
        while (have < 7) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, int(kTimeOutMs)) <= 0) break;
            const ssize_t n = ::read(fd, reply + have, size_t(7 - have));
            if (n <= 0) break;
            have += int(n);
        }
        const uint16_t check = Crc16(reply, 5);
        if (have < 7 || reply[5] != uint8_t(check) || reply[6] != uint8_t(check >> 8)) break;
        ++done;
        last = std::chrono::steady_clock::now();
    }
    ::close(fd);
    return done > 0 ? double(done) / std::chrono::duration<double>(last - start).count() : 0;
}

void printTable(const Target& target, const std::string& logDir) {
    std::printf(
        "\n%s: RTU over TCP 127.0.0.1:%u, slave %u, function 3, one register per channel "
        "(registers %u-%u), response time %u ms, time-out %u ms, %.1f s per run after %.1f s\n",
        target.name.c_str(), target.port, target.slaveId, target.firstOffset,
        target.firstOffset + target.registerCount - 1, target.responseMs, kTimeOutMs,
        kMeasureSeconds, kWarmSeconds);
    const char* head = "  %4s %5s | %9s %9s %9s %9s | %7s %7s %7s %6s | %4s %4s | %9s %9s\n";
    std::printf(head, "ch", "read", "samples/s", "ceiling/s", "achieved", "line", "error", "error",
                "error", "floor", "late", "fail", "CPU ms", "CPU ms");
    std::printf(head, "", "ms", "", "", "/ceiling", "tx/s", "median", "p99", "max", "error", "", "",
                "/1000 req", "/1000 smp");
    char share[16], p99[16];
    std::snprintf(share, sizeof share, "[>=%.0f%%]", kTargetCeilingShare * 100);
    std::snprintf(p99, sizeof p99, "[<=%.0f]", kTargetP99ErrorMs);
    std::printf(head, "", "", "", "", share, "", "ms", p99, "ms", "ms", "", "", "process",
                "poll thr");
    for (int channels : kChannelCounts) {
        for (uint32_t interval : kIntervalsMs) {
            // The line's own figure just before each run, so that both meet the same machine.
            const double line = lineTransactionsPerSecond(target, 1.0);
            const LoopCeiling ideal = loopCeiling(channels, interval, line);
            const RunResult r = runPolling(target, channels, interval, logDir);
            if (!r.opened || line <= 0) {
                std::printf("  %4d %5u | could not connect\n", channels, interval);
                continue;
            }
            std::printf(
                "  %4d %5u | %9.1f %9.1f %7.1f %% %9.0f | %7.2f %7.2f %7.1f %6.2f | %4d %4d | "
                "%9.1f %9.1f\n",
                channels, interval, r.samplesPerSecond, ideal.samplesPerSecond,
                100.0 * r.samplesPerSecond / ideal.samplesPerSecond, line, r.intervalError.median,
                r.intervalError.p99, r.intervalError.max, ideal.intervalMs - double(interval),
                r.late, r.failures, r.processCpuMsPer1000, r.threadCpuMsPer1000);
            std::fflush(stdout);
        }
    }
}

void runFastSlave(const std::string& logDir) {
    SimConfig config;
    config.framing = SimFraming::Rtu;
    config.link = SimLink::Tcp;
    config.port = 0;
    config.slaveIds = {1};
    SimServer server(config);
    if (!server.start()) {
        std::printf("\nin-process slave: cannot start (%s)\n", server.error().c_str());
        return;
    }
    Target target{"in-process slave (SimServer)", server.boundPort(), 1, 1, 100, 100};
    printTable(target, logDir);
    const SimStats stats = server.stats();
    std::printf("  slave saw %llu good requests, sent %llu replies\n",
                (unsigned long long)stats.requests, (unsigned long long)stats.replies);
    server.stop();
}

void runPymodbusSlave(const std::string& logDir) {
    if (const std::string& why = test::pymodbusUnavailable(); !why.empty()) {
        std::printf("\npymodbus slave: skipped, %s\n", why.c_str());
        return;
    }
    test::PymodbusSlave slave(logDir + "/pymodbus.log");
    if (!slave.startTcp(test::Framing::Rtu)) {
        std::printf("\npymodbus slave: skipped, %s\n", slave.error().c_str());
        return;
    }
    // Python answers in milliseconds, not microseconds: with a short response time most reads
    // would wait out the time-out. Slave 1 has ten holding registers.
    Target target{"pymodbus slave", uint16_t(slave.port()), 5, 1, 0, 10};
    printTable(target, logDir);
    slave.stop();
}

}  // namespace

int main() {
    const auto started = std::chrono::steady_clock::now();
    const fs::path logDir = fs::temp_directory_path() / "tessarin-polling-bench";
    fs::remove_all(logDir);
    fs::create_directories(logDir);

    std::printf(
        "RTU line limit, 8E1, 8-byte request + 7-byte reply + 2 silent gaps: 115200 baud %.1f "
        "transactions/s, 9600 baud %.1f transactions/s\n",
        rtuTransactionsPerSecond(115200), rtuTransactionsPerSecond(9600));
    std::printf(
        "targets: p99 interval error <= %.0f ms over loopback; achieved >= %.0f %% of the loop's "
        "ceiling\n",
        kTargetP99ErrorMs, kTargetCeilingShare * 100);
    std::printf(
        "ceiling/s: bound of the loop's rules and of the line: a channel is asked again at "
        "best after max(interval + 1 ms, channels / line tx/s); line tx/s: raw RTU frames "
        "written and read back to back against the same slave just before the run (the least "
        "a master can do); floor error: that bound's interval minus the read interval; "
        "interval error: actual time between two requests of one channel minus the read "
        "interval; late: replies read more than 10 ms after the response time; CPU: the "
        "process per 1000 requests, the polling thread per 1000 delivered samples\n");

    runFastSlave(logDir.string());
    runPymodbusSlave(logDir.string());

    fs::remove_all(logDir);
    std::printf("\ntotal %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return 0;
}
