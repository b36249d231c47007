// Publishing to a Mosquitto broker of the benchmark's own (127.0.0.1): the logger's CPU at 247
// channels x 10 Hz with publishing off and on, then the replay of a 10-minute backlog of 100
// channels. The logger is real polling threads reading a simulated slave (in a child process,
// so its CPU is not counted) over loopback TCP and writing the data logs; publishing is turned
// on and off in alternate rounds while they run, so a drift of the machine falls on both
// sides alike. The backlog is written beforehand by the data-log writer over virtual sample
// time (10 minutes of 10 Hz records in a few hundred milliseconds), as an outage would have
// left it.
// Usage: bench_publish_bench [seconds per round] [rounds] (default 5 8)
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/acquisition_views.h"
#include "acquisition/clock.h"
#include "acquisition/data_log.h"
#include "acquisition/seri_thread.h"
#include "bench_channel.h"
#include "e2e/child_process.h"
#include "e2e/loopback_port.h"
#include "publish/publish_state.h"
#include "publish/publisher.h"
#include "sample_clock.h"
#include "sim/sim_server.h"

using namespace tessarin;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The rate sets both halves of the bench: a live read interval of 1000 / 10 = 100 ms, and ten
// records per second and channel in the backlog.
constexpr int kRateHz = 10;
constexpr int kLiveChannels = 247;
constexpr int kBacklogChannels = 100;
constexpr double kBacklogSeconds = 600;
// Sample times are counted in days, so seconds are divided by 86400 before they are added to this
// start.
constexpr double kStart = 45000.5;

// User and system time of the whole process, all its threads together. RUSAGE_SELF leaves child
// processes out, so neither the simulated slave nor the broker weighs on the figures, while the
// polling threads and the publisher do.
double processCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

using bench::SampleClock;

// Channels as the logger's slots, and as the publisher names them.
struct Channels {
    // The three vectors run in parallel: index k is the same channel in each.
    std::vector<DeviceStr_> slots;
    std::vector<int32_t> numbers;
    std::vector<PublishedChannel> published;
    Channels(int count, const std::string& dir, Clock& clock)
        : slots(size_t(count)), numbers(size_t(count)) {
        for (int k = 0; k < count; ++k) {
            bench::BenchChannel c;
            c.logDirectory = dir;
            c.valueFormatIndex = "2";
            bench::fillBenchChannel(slots[size_t(k)], k, c, clock);
            slots[size_t(k)].lastFlushTime = 0;
            PublishedChannel p;
            // The name is read back from the slot after it has been filled, so the publisher looks
            // for the same channel that the log writer writes.
            p.name = slots[size_t(k)].channelName;
            p.logDirectory = dir;
            p.device = "127.0.0.1:502";
            p.offset = k;
            p.type = "S16";
            published.push_back(std::move(p));
        }
    }
    // Each channel repeats one of four texts, chosen by the low two bits of its index: channel 5
    // gives 5 & 3 = 1 and so always logs "-0.05".
    void write(int k, double t, const LogEnvironment& env) {
        static const std::string values[4] = {"12.34", "-0.05", "1000.00", "655.35"};
        WriteDataLog(slots[size_t(k)], numbers[size_t(k)], t, values[k & 3], env);
    }
    // The records still pending in memory go to the files.
    void flush(double t, const LogEnvironment& env) {
        for (DeviceStr_& s : slots) {
            // Zero lies far before any t used here (about 45000.5), which makes the slot's flush
            // due whatever time it last took place.
            s.lastFlushTime = 0;
            WriteDueDataLog(s, t, env);
        }
    }
};

// Returns null when the publisher cannot start, after printing the reason. Both callers have to
// check for it: a live round then runs without publishing, a replay returns early. The settings go
// through the same text parser that a settings file would need.
std::unique_ptr<Publisher> startPublisher(int port, const std::vector<PublishedChannel>& channels,
                                          const std::string& state) {
    std::vector<std::string> problems;
    PublishSettings s =
        ParsePublishSettings("Enabled=1\nBroker=mqtt://127.0.0.1:" + std::to_string(port) +
                                 "\nTopicPrefix=bench\nClientId=bench-publisher\n",
                             problems);
    std::string why;
    auto p = Publisher::Start(
        s, channels, state,
        [](const std::string& text) { std::fprintf(stderr, "  %s\n", text.c_str()); }, why);
    if (!p) std::fprintf(stderr, "publishing cannot start: %s\n", why.c_str());
    return p;
}

// The simulated slave in a child process of its own, started before any thread, ended by its
// pid.
struct SlaveProcess {
    pid_t pid = -1;
    int port = -1;
    // The child binds its port and reports it through a pipe, and the parent blocks in read until
    // it arrives, so a true result means the slave is already started. It must run before any
    // thread exists, because fork copies only the calling thread and a lock held by another would
    // stay locked in the child.
    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            SimServer sim(SimConfig{});
            // A slave that fails to start still reports, with -1, which the parent turns into a
            // false result.
            const int bound = sim.start() ? sim.boundPort() : -1;
            // _exit leaves without running the exit handlers or flushing the stdio buffers copied
            // from the parent.
            if (write(fds[1], &bound, sizeof bound) != sizeof bound) _exit(1);
            close(fds[1]);
            // The child must not return into main. pause comes back after a handled signal, hence
            // the loop; SIGKILL from the destructor ends it.
            for (;;) pause();
        }
        // The parent gives up its own write end before reading. Otherwise a child that died
        // without writing would leave the pipe open and the read would wait forever instead of
        // seeing its end.
        close(fds[1]);
        if (pid < 0 || read(fds[0], &port, sizeof port) != sizeof port) port = -1;
        close(fds[0]);
        return port > 0;
    }
    ~SlaveProcess() {
        // The guard matters beyond a failed fork: kill with -1 would signal every process this
        // user may signal, and with 0 the whole process group.
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        // Reaps the child so that no zombie is left behind.
        waitpid(pid, nullptr, 0);
    }
};

// One instance is shared by the polling threads of all devices and read by the main thread. The
// counter is atomic for that reason, and relaxed order is enough because no other data depends on
// it.
class SampleCount final : public AcquisitionViews {
public:
    void appendSample(int, int, double, const std::string&) override {
        samples.fetch_add(1, std::memory_order_relaxed);
    }
    void setChannelValue(const std::string&, const std::string&) override {}
    void setMessage(const std::string&) override {}
    std::atomic<uint64_t> samples{0};
};

// 247 channels at 10 Hz on four devices of the simulated slave, as the logger polls and
// logs them.
class Logger {
public:
    static constexpr int kDevices = 4;
    Logger(const std::string& dir, int slavePort) {
        fs::create_directories(dir);
        int index = 0;
        for (int d = 0; d < kDevices; ++d) {
            // The remainder goes to the first devices, one channel each: 247 / 4 is 61 with 3 left
            // over, so the devices get 62, 62, 62 and 61.
            const int count = kLiveChannels / kDevices + (d < kLiveChannels % kDevices ? 1 : 0);
            AcquisitionContext ctx;
            ctx.views = &views_;
            auto t = std::make_unique<TSeriThread>(ctx);
            t->CreateSocket();
            t->SetRemote("127.0.0.1", slavePort);
            t->SetProtocol(kProtocolRtu);
            // k restarts for each device and picks the slot in its thread, while index runs on
            // over all devices and keeps the channels distinct in the shared log directory.
            for (int k = 0; k < count; ++k, ++index) {
                bench::BenchChannel c;
                // Registers are reused after a hundred channels: index 99 reads 199, index 100
                // reads 100 again, and the last, 246, reads 146.
                c.offset = 100 + uint32_t(index % 100);  // the slave's plain registers
                c.readInterval = 1000 / kRateHz;
                c.responseTime = 2;
                c.timeOut = 200;
                c.logDirectory = dir;
                c.valueFormatIndex = "0";
                bench::fillBenchChannel(t->Slot(k), index, c, systemClock());
                PublishedChannel p;
                p.name = t->Slot(k).channelName;
                p.logDirectory = dir;
                p.device = "127.0.0.1:" + std::to_string(slavePort);
                p.slave = 1;
                p.offset = int(c.offset);
                p.type = "S16";
                published.push_back(std::move(p));
            }
            t->SetChannelListCount(count);
            t->SetRunningCount(count);
            // Once one port fails to open, the short circuit leaves the later ones unopened, and
            // main gives up when it sees ok false.
            ok = ok && t->OpenPort();
            threads_.push_back(std::move(t));
        }
    }
    uint64_t samples() const { return views_.samples.load(); }
    std::vector<PublishedChannel> published;
    bool ok = true;

private:
    // Declared before the threads, which hold a pointer to it: members are destroyed in reverse
    // order, so the threads go first and the views outlive them.
    SampleCount views_;
    std::vector<std::unique_ptr<TSeriThread>> threads_;
};

// Holds one round, and in main also the sum of all rounds of one kind. Times are in seconds.
struct Round {
    bool publishing = false;
    double wall = 0, cpu = 0;
    uint64_t logged = 0, published = 0;
};

// One round of `span` with publishing on or off; a publisher starts where the files end, as
// one that had kept up would, and its connecting is left out of the round.
Round liveRound(Logger& logger, const std::string& dir, int brokerPort, bool publishing,
                double span) {
    std::unique_ptr<Publisher> publisher;
    if (publishing) {
        // A cursor for each channel at the present end of its data and error logs. Without them
        // the publisher would also send what was logged during the rounds with publishing off, and
        // the round would measure a catch-up.
        PublishCursors at;
        for (const PublishedChannel& c : logger.published)
            at[c.name] = {DataLogFollower::EndOfLogs(c), -1, ErrorLogFollower::EndOfLog(c)};
        // Has to be written before the publisher starts, since that is given this same path for
        // its state.
        WritePublishState(dir + "/publish.state", at);
        publisher = startPublisher(brokerPort, logger.published, dir + "/publish.state");
        // Waits at most 200 x 10 ms = 2 s for the connection; after that the round runs anyway.
        for (int k = 0; k < 200 && publisher && !publisher->status().connected; ++k)
            std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(300ms);
    }
    Round r;
    r.publishing = publishing;
    // The baselines are taken only now, after connecting and settling, so that work done before
    // the round is subtracted.
    const uint64_t s0 = logger.samples(), p0 = publisher ? publisher->status().published : 0;
    const double c0 = processCpuSeconds();
    const auto w0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(span));
    // The time really slept is used for the rates, since sleep_for may last longer than span.
    r.wall = seconds(std::chrono::steady_clock::now() - w0);
    r.cpu = processCpuSeconds() - c0;
    r.logged = logger.samples() - s0;
    if (publisher) {
        // Read before stop, so that nothing acknowledged while stopping is counted.
        r.published = publisher->status().published - p0;
        publisher->stop(0);
    }
    return r;
}

struct ReplayFigures {
    uint64_t backlog = 0, published = 0;
    double writeSeconds = 0, replaySeconds = 0, cpu = 0;
};

ReplayFigures replayRun(const std::string& dir, int port) {
    fs::create_directories(dir);
    SampleClock clock{kStart};
    const LogEnvironment env{clock, {}};
    Channels ch(kBacklogChannels, dir, clock);
    ReplayFigures f;
    const auto w0 = std::chrono::steady_clock::now();
    // 600 s x 10 Hz = 6000 rounds, which over 100 channels makes 600000 records.
    const long rounds = long(kBacklogSeconds * kRateHz);
    for (long r = 0; r < rounds; ++r)
        for (int k = 0; k < kBacklogChannels; ++k) {
            // Channels are spread evenly over the 100 ms of a round, 1 ms apart, so time rises
            // with every record. Round 1, channel 50 falls (1 + 0.5) / 10 = 0.15 s after the
            // start.
            const double t =
                kStart + (double(r) + double(k) / kBacklogChannels) / kRateHz / 86400.0;
            // The virtual clock moves to the record's own time before the write, so the log writer
            // sees time pass as the samples do, not as the machine runs.
            clock.now_ = t;
            ch.write(k, t, env);
            ++f.backlog;
        }
    // Must come before the publisher starts: it reads the files, and records still held in memory
    // would keep the count below the backlog until the deadline.
    ch.flush(clock.now_, env);
    f.writeSeconds = seconds(std::chrono::steady_clock::now() - w0);

    // The broker is back: everything the files hold goes out from the start of the files.
    const double c0 = processCpuSeconds();
    const auto r0 = std::chrono::steady_clock::now();
    std::unique_ptr<Publisher> publisher =
        startPublisher(port, ch.published, dir + "/publish.state");
    if (!publisher) return f;
    // The limit counts from before the publisher's start, as does the replay time, so connecting
    // is included in both. A replay cut off here shows up as fewer records published than the
    // backlog, which makes main return 1.
    const auto deadline = r0 + 300s;
    while (std::chrono::steady_clock::now() < deadline && publisher->status().published < f.backlog)
        std::this_thread::sleep_for(5ms);
    f.replaySeconds = seconds(std::chrono::steady_clock::now() - r0);
    f.cpu = processCpuSeconds() - c0;
    f.published = publisher->status().published;
    publisher->stop(0);
    return f;
}

}  // namespace

// Returns 2 for bad arguments or a missing broker program, 1 when a part cannot start or the
// records did not get through, otherwise 0.
int main(int argc, char** argv) {
    const double roundSeconds = argc > 1 ? std::atof(argv[1]) : 5;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 8;
    std::string mosquitto =
        fs::exists("/usr/sbin/mosquitto") ? "/usr/sbin/mosquitto" : test::findOnPath("mosquitto");
    // atof and atoi give 0 for text that is no number, which is refused here too. At least two
    // rounds are needed because the first has publishing off and the second on; with one, the sums
    // for publishing on would stay zero and be divided by.
    if (mosquitto.empty() || roundSeconds <= 0 || rounds < 2) {
        std::fprintf(stderr,
                     "usage: bench_publish_bench [seconds per round] [rounds >= 2]; needs "
                     "mosquitto\n");
        return 2;
    }
    SlaveProcess slave;  // before any thread
    if (!slave.start()) {
        std::fprintf(stderr, "the simulated slave did not start\n");
        return 1;
    }
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/tessarin-publish-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string root = pattern;
    const int port = test::freeLoopbackPort();
    // Mosquitto started as root changes to the user in its configuration; naming the current one
    // keeps it on the account that owns the directory.
    const passwd* user = getpwuid(geteuid());
    {
        // The braces around this close the stream, and so flush the file, before the broker reads
        // it.
        std::ofstream conf(root + "/mosquitto.conf");
        conf << "listener " << port << " 127.0.0.1\nallow_anonymous true\nuser "
             << (user ? user->pw_name : "root") << "\nmax_queued_messages 0\n";
    }
    test::ChildProcess broker;
    if (!broker.start({mosquitto, "-c", root + "/mosquitto.conf"}, root + "/broker.log")) return 1;
    // Waits up to 200 x 50 ms = 10 s for the broker to accept connections.
    for (int k = 0; k < 200 && !test::loopbackAccepts(port); ++k) std::this_thread::sleep_for(50ms);

    std::printf("publishing to Mosquitto on 127.0.0.1:%d, QoS 1, JSON, no subscriber\n", port);
    std::printf("%d rounds of %.0f s, publishing off and on in turn\n", rounds, roundSeconds);
    Round off, on;
    {
        // The logger lives only in this block, so it is destroyed before the replay, whose CPU is
        // also taken from the whole process.
        Logger logger(root + "/live", slave.port);
        if (!logger.ok) {
            std::fprintf(stderr, "the logger cannot reach the simulated slave\n");
            return 1;
        }
        std::this_thread::sleep_for(2s);  // connected and polling at its pace
        for (int k = 0; k < rounds; ++k) {
            const Round r = liveRound(logger, root + "/live", port, k % 2 == 1, roundSeconds);
            std::printf(
                "  round %d, publishing %-3s: %7.0f records/s logged, %7.0f acknowledged, "
                "CPU %5.2f%% of a core\n",
                k + 1, r.publishing ? "on" : "off", double(r.logged) / r.wall,
                double(r.published) / r.wall, r.cpu / r.wall * 100);
            Round& sum = r.publishing ? on : off;
            sum.wall += r.wall;
            sum.cpu += r.cpu;
            sum.logged += r.logged;
            sum.published += r.published;
        }
    }
    const ReplayFigures rp = replayRun(root + "/backlog", port);
    broker.stop(5000);
    // With an error code remove_all does not throw, so a failed clean-up cannot cost the figures
    // printed below.
    std::error_code ec;
    fs::remove_all(root, ec);

    const double offShare = off.cpu / off.wall * 100, onShare = on.cpu / on.wall * 100;
    // Relative to the logger alone, not in points of a core: 10 % off and 11.5 % on give 15 %
    // added.
    const double added = (onShare - offShare) / offShare * 100;
    // The difference in shares times the wall time with publishing on is the CPU spent on
    // publishing. With 1.5 points over 20 s that is 0.3 s, and over 48000 records 6.25 us each.
    const double addedUs = (onShare - offShare) / 100 * on.wall / double(on.published) * 1e6;
    std::printf("\n%-58s %16s %s\n", "figure", "measured", "target");
    std::printf("%-58s %16.1f\n", "live: records logged per second, publishing off",
                double(off.logged) / off.wall);
    std::printf("%-58s %16.1f\n", "live: records logged per second, publishing on",
                double(on.logged) / on.wall);
    std::printf("%-58s %16.1f\n", "live: records acknowledged per second",
                double(on.published) / on.wall);
    std::printf("%-58s %15.2f%%\n", "live: logger CPU, publishing off (% of a core)", offShare);
    std::printf("%-58s %15.2f%%\n", "live: logger CPU, publishing on (% of a core)", onShare);
    std::printf("%-58s %15.2f%%\n", "live: publishing, % of a core", onShare - offShare);
    std::printf("%-58s %14.1fus\n", "live: publishing CPU per record acknowledged", addedUs);
    std::printf("%-58s %15.1f%% %s\n", "live: publishing added to the logger's CPU", added,
                "<= 20 %");
    std::printf("%-58s %16llu\n", "replay: backlog, 100 channels x 10 Hz x 10 min (records)",
                (unsigned long long)rp.backlog);
    std::printf("%-58s %15.2fs\n", "replay: writing the backlog ahead (virtual time)",
                rp.writeSeconds);
    std::printf("%-58s %16llu\n", "replay: records acknowledged", (unsigned long long)rp.published);
    std::printf("%-58s %15.1fs %s\n", "replay: time to replay the backlog", rp.replaySeconds,
                "<= 60 s");
    std::printf("%-58s %16.0f\n", "replay: records per second",
                double(rp.published) / rp.replaySeconds);
    // The maximum with 1 avoids a division by zero when nothing was acknowledged.
    std::printf("%-58s %14.1fus\n", "replay: CPU per record",
                rp.cpu / double(std::max<uint64_t>(rp.published, 1)) * 1e6);
    // The exit code tells only whether records got through: the full backlog, and at least one in
    // the live rounds. The printed targets do not affect it.
    return rp.published >= rp.backlog && on.published > 0 ? 0 : 1;
}
