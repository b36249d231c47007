// Publishing to a Mosquitto broker of the benchmark's own (127.0.0.1): the cost per record and
// the rate sustained while 247 channels log at 10 Hz on the wall clock (process CPU with and
// without the publisher), then the replay of a 10-minute backlog of 100 channels. The backlog
// is written beforehand by the data-log writer over virtual sample time (10 minutes of 10 Hz
// records in a few hundred milliseconds), as an outage would have left it.
// Usage: bench_publish_bench [live seconds] (default 20)
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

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

#include "acquisition/clock.h"
#include "acquisition/data_log.h"
#include "bench_channel.h"
#include "e2e/child_process.h"
#include "e2e/loopback_port.h"
#include "publish/publisher.h"
#include "sample_clock.h"

using namespace tessarin;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kRateHz = 10;
constexpr int kLiveChannels = 247;
constexpr int kBacklogChannels = 100;
constexpr double kBacklogSeconds = 600;
constexpr double kStart = 45000.5;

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
            p.name = slots[size_t(k)].channelName;
            p.logDirectory = dir;
            p.device = "127.0.0.1:502";
            p.offset = k;
            p.type = "S16";
            published.push_back(std::move(p));
        }
    }
    void write(int k, double t, const LogEnvironment& env) {
        static const std::string values[4] = {"12.34", "-0.05", "1000.00", "655.35"};
        WriteDataLog(slots[size_t(k)], numbers[size_t(k)], t, values[k & 3], env);
    }
    // The records still pending in memory go to the files.
    void flush(double t, const LogEnvironment& env) {
        for (DeviceStr_& s : slots) {
            s.lastFlushTime = 0;
            WriteDueDataLog(s, t, env);
        }
    }
};

std::unique_ptr<Publisher> startPublisher(int port, const Channels& ch, const std::string& state) {
    std::vector<std::string> problems;
    PublishSettings s =
        ParsePublishSettings("Enabled=1\nBroker=mqtt://127.0.0.1:" + std::to_string(port) +
                                 "\nTopicPrefix=bench\nClientId=bench-publisher\n",
                             problems);
    std::string why;
    auto p = Publisher::Start(
        s, ch.published, state,
        [](const std::string& text) { std::fprintf(stderr, "  %s\n", text.c_str()); }, why);
    if (!p) std::fprintf(stderr, "publishing cannot start: %s\n", why.c_str());
    return p;
}

struct LiveFigures {
    double wall = 0, cpu = 0;
    uint64_t logged = 0, published = 0;
};

// 247 channels x 10 Hz on the wall clock, each round of records written as a polling thread
// would; with the publisher on, what it has acknowledged by the end.
LiveFigures liveRun(const std::string& dir, double runSeconds, int port) {
    fs::create_directories(dir);
    Clock& clock = systemClock();
    const LogEnvironment env{clock, {}};
    Channels ch(kLiveChannels, dir, clock);
    std::unique_ptr<Publisher> publisher;
    if (port > 0) {
        publisher = startPublisher(port, ch, dir + "/publish.state");
        for (int k = 0; k < 100 && publisher && !publisher->status().connected; ++k)
            std::this_thread::sleep_for(50ms);
    }
    LiveFigures f;
    const double c0 = processCpuSeconds();
    const auto w0 = std::chrono::steady_clock::now();
    const auto period = std::chrono::microseconds(1'000'000 / kRateHz);
    const long rounds = long(runSeconds * kRateHz);
    for (long r = 0; r < rounds; ++r) {
        std::this_thread::sleep_until(w0 + period * r);
        for (int k = 0; k < kLiveChannels; ++k) {
            ch.write(k, clock.now(), env);
            ++f.logged;
        }
    }
    // The records of the last second reach the files; the publisher gets half a second to
    // catch up with them, as a live consumer would see.
    ch.flush(clock.now(), env);
    std::this_thread::sleep_for(500ms);
    f.wall = seconds(std::chrono::steady_clock::now() - w0);
    f.cpu = processCpuSeconds() - c0;
    if (publisher) {
        f.published = publisher->status().published;
        publisher->stop(0);
    }
    return f;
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
    const long rounds = long(kBacklogSeconds * kRateHz);
    for (long r = 0; r < rounds; ++r)
        for (int k = 0; k < kBacklogChannels; ++k) {
            const double t =
                kStart + (double(r) + double(k) / kBacklogChannels) / kRateHz / 86400.0;
            clock.now_ = t;
            ch.write(k, t, env);
            ++f.backlog;
        }
    ch.flush(clock.now_, env);
    f.writeSeconds = seconds(std::chrono::steady_clock::now() - w0);

    // The broker is back: everything the files hold goes out from the start of the files.
    const double c0 = processCpuSeconds();
    const auto r0 = std::chrono::steady_clock::now();
    std::unique_ptr<Publisher> publisher = startPublisher(port, ch, dir + "/publish.state");
    if (!publisher) return f;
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

int main(int argc, char** argv) {
    const double liveSeconds = argc > 1 ? std::atof(argv[1]) : 20;
    std::string mosquitto =
        fs::exists("/usr/sbin/mosquitto") ? "/usr/sbin/mosquitto" : test::findOnPath("mosquitto");
    if (mosquitto.empty() || liveSeconds <= 0) {
        std::fprintf(stderr, "usage: bench_publish_bench [live seconds]; needs mosquitto\n");
        return 2;
    }
    char pattern[] = "/tmp/tessarin-publish-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string root = pattern;
    const int port = test::freeLoopbackPort();
    const passwd* user = getpwuid(geteuid());
    {
        std::ofstream conf(root + "/mosquitto.conf");
        conf << "listener " << port << " 127.0.0.1\nallow_anonymous true\nuser "
             << (user ? user->pw_name : "root") << "\nmax_queued_messages 0\n";
    }
    test::ChildProcess broker;
    if (!broker.start({mosquitto, "-c", root + "/mosquitto.conf"}, root + "/broker.log")) return 1;
    for (int k = 0; k < 200 && !test::loopbackAccepts(port); ++k) std::this_thread::sleep_for(50ms);

    std::printf("publishing to Mosquitto on 127.0.0.1:%d, QoS 1, JSON, no subscriber\n", port);
    const LiveFigures off = liveRun(root + "/live-off", liveSeconds, -1);
    const LiveFigures on = liveRun(root + "/live-on", liveSeconds, port);
    const ReplayFigures rp = replayRun(root + "/backlog", port);
    broker.stop(5000);
    std::error_code ec;
    fs::remove_all(root, ec);

    const double offShare = off.cpu / off.wall * 100, onShare = on.cpu / on.wall * 100;
    const double addedUs =
        (on.cpu / on.wall - off.cpu / off.wall) * on.wall / double(on.logged) * 1e6;
    const double added = (on.cpu / on.wall) / (off.cpu / off.wall) * 100 - 100;
    std::printf("\n%-58s %16s %s\n", "figure", "measured", "target");
    std::printf("%-58s %16.1f\n", "live: records logged per second (247 x 10 Hz)",
                double(on.logged) / on.wall);
    std::printf("%-58s %16.1f\n", "live: records acknowledged per second",
                double(on.published) / on.wall);
    std::printf("%-58s %16llu\n", "live: records logged but not acknowledged at the end",
                (unsigned long long)(on.logged - std::min(on.logged, on.published)));
    std::printf("%-58s %15.2f%%\n", "live: process CPU, data-log writer alone (% of a core)",
                offShare);
    std::printf("%-58s %15.2f%%\n", "live: process CPU, writer + publisher (% of a core)", onShare);
    std::printf("%-58s %14.1fus\n", "live: publishing CPU per record", addedUs);
    std::printf("%-58s %15.2f%% %s\n", "live: publishing, % of a core at 2470 records/s",
                onShare - offShare, "");
    std::printf("%-58s %15.0f%% %s\n", "live: publishing added to the writer-alone CPU", added,
                "(see below)");
    std::printf("%-58s %16llu\n", "replay: backlog, 100 channels x 10 Hz x 10 min (records)",
                (unsigned long long)rp.backlog);
    std::printf("%-58s %15.2fs\n", "replay: writing the backlog ahead (virtual time)",
                rp.writeSeconds);
    std::printf("%-58s %16llu\n", "replay: records acknowledged", (unsigned long long)rp.published);
    std::printf("%-58s %15.1fs %s\n", "replay: time to replay the backlog", rp.replaySeconds,
                "<= 60 s");
    std::printf("%-58s %16.0f\n", "replay: records per second",
                double(rp.published) / rp.replaySeconds);
    std::printf("%-58s %14.1fus\n", "replay: CPU per record",
                rp.cpu / double(std::max<uint64_t>(rp.published, 1)) * 1e6);
    std::printf(
        "\nThe target is publishing adding at most 20 %% to the logger's CPU at 247 x 10 Hz. The\n"
        "writer alone is only the file part of the logger (no polling), so the share above is\n"
        "an upper bound; compare the publishing CPU per second with the whole logger's.\n");
    return rp.published >= rp.backlog && on.published > 0 ? 0 : 1;
}
