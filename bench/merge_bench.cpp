// Merged reads on a slow serial line: 100 holding registers of one slave, read at interval 0
// over a pseudo-terminal that the simulated slave paces as a 9600-baud RS-485 line. Prints
// sweeps (every channel read once) per second with one request per channel and with merged
// requests, against the wire's own limit computed from the frame sizes.
//
//   bench_merge_bench [seconds per run, default 6] [turnaround ms, default 5]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "acquisition/seri_thread.h"
#include "bench_channel.h"
#include "tally_views.h"
#include "sim/sim_server.h"

using namespace tessarin;
using namespace tessarin::bench;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kBaud = 9600;
constexpr int kChannels = 100;
constexpr uint32_t kFirstRegister = 100;  // the simulated slave's scratch registers
constexpr int kRequestBytes = 8;
constexpr double kSilenceBytes = 3.5;

// Seconds one request and its reply hold the line: both frames at 11 bits a byte, the
// silence that ends each, and the slave's turnaround.
double transactionSeconds(int replyBytes, int turnaroundMs) {
    const double byteSeconds = 11.0 / kBaud;
    return (kRequestBytes + replyBytes + 2 * kSilenceBytes) * byteSeconds + turnaroundMs / 1000.0;
}

struct Run {
    double sweepsPerSecond = 0;
    uint64_t messages = 0;
    bool opened = false;
};

Run runSweeps(const std::string& port, int mergeGap, double seconds, const std::string& logs) {
    TallyViews views;
    AcquisitionContext context;
    context.views = &views;
    TSeriThread thread(context);
    thread.SetTimeCritical(true);
    thread.SetPortName(port);
    thread.SetBaudRate(kBaud);
    thread.SetMergeGap(mergeGap);
    for (int k = 0; k < kChannels; ++k) {
        BenchChannel c;
        c.offset = kFirstRegister + uint32_t(k);
        c.readInterval = 0;
        c.timeOut = 1000;
        c.logDirectory = logs;
        fillBenchChannel(thread.Slot(k), k, c, systemClock());
    }
    thread.SetChannelListCount(kChannels);
    thread.SetRunningCount(kChannels);
    Run r;
    if (!thread.OpenPort()) return r;
    r.opened = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const uint64_t samples0 = views.samples.load();
    const uint64_t messages0 = views.failures.load();
    const auto from = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const uint64_t samples1 = views.samples.load();
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    r.messages = views.failures.load() - messages0;
    thread.ClosePort();
    r.sweepsPerSecond = double(samples1 - samples0) / kChannels / elapsed;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 6;
    const int turnaroundMs = argc > 2 ? std::atoi(argv[2]) : 5;

    SimConfig config;
    config.link = SimLink::Pty;
    config.slaveIds = {1};
    config.pace = {kBaud, turnaroundMs};
    for (int k = 0; k < kChannels; ++k)
        config.presetHolding[uint16_t(kFirstRegister + uint32_t(k))] = uint16_t(1000 + k);
    SimServer slave(config);
    if (!slave.start()) {
        std::fprintf(stderr, "simulated slave: %s\n", slave.error().c_str());
        return 1;
    }
    std::error_code ec;
    const fs::path logs = fs::temp_directory_path() / ("merge_bench_" + std::to_string(getpid()));
    fs::create_directories(logs, ec);

    const Run single = runSweeps(slave.ptyPath(), kMergeOff, seconds, logs.string());
    const Run merged = runSweeps(slave.ptyPath(), kNewDeviceMergeGap, seconds, logs.string());
    slave.stop();
    fs::remove_all(logs, ec);
    if (!single.opened || !merged.opened) {
        std::fprintf(stderr, "the serial line %s could not be opened\n", slave.ptyPath().c_str());
        return 1;
    }

    const double singleLimit = 1.0 / (kChannels * transactionSeconds(5 + 2, turnaroundMs));
    const double mergedLimit = 1.0 / transactionSeconds(5 + 2 * kChannels, turnaroundMs);
    std::printf(
        "merged reads: %d holding registers of one slave, interval 0, %u baud "
        "(11 bits a byte), turnaround %d ms, %.1f s a run\n",
        kChannels, kBaud, turnaroundMs, seconds);
    std::printf(
        "  one request per channel : %7.3f sweeps/s (the wire's limit %.3f), %llu "
        "messages\n",
        single.sweepsPerSecond, singleLimit, (unsigned long long)single.messages);
    std::printf(
        "  merged requests         : %7.3f sweeps/s (the wire's limit %.3f), %llu "
        "messages\n",
        merged.sweepsPerSecond, mergedLimit, (unsigned long long)merged.messages);
    const double ofLimit = merged.sweepsPerSecond / mergedLimit;
    const double overSingle =
        single.sweepsPerSecond > 0 ? merged.sweepsPerSecond / single.sweepsPerSecond : 0;
    std::printf("  merged / limit          : %7.2f   (target >= 0.80) %s\n", ofLimit,
                ofLimit >= 0.8 ? "met" : "MISSED");
    std::printf("  merged / one per channel: %7.2f   (target >= 8.00) %s\n", overSingle,
                overSingle >= 8 ? "met" : "MISSED");
    return 0;
}
