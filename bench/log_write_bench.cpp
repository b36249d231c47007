// The data-log writer at 247 channels x 10 Hz, the records of each channel appended to its
// file once a second: first as fast as the writer goes over virtual sample time (records/s,
// appends/s, CPU per record), then at the real rate on the wall clock (CPU share of one core,
// the longest call). Files go to a fresh folder under the given one.
// Usage: bench_log_write_bench [folder] [virtual seconds] [real seconds]
//        (defaults: the system's temporary folder, 600, 10)
#include <stdlib.h>
#include <sys/statfs.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/clock.h"
#include "acquisition/data_log.h"
#include "bench_channel.h"
#include "sample_clock.h"

using namespace tessarin;
namespace fs = std::filesystem;

namespace {

constexpr int kChannels = 247;
// With 247 channels this makes 2470 records/s, a figure virtualRun prints as fixed text; change it
// there too.
constexpr int kRateHz = 10;
constexpr double kStart = 45000.5;
// Picked by channel with k & 3, so a channel logs the same value throughout a run.
const std::string kValues[4] = {"12.34", "-0.05", "1000.000", "65535"};

// Counts the calling thread only, in user and kernel mode, so the sleeps between the rounds of
// realRun add nothing.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

using bench::SampleClock;

// The state WriteDataLog carries from one sample to the next: a slot and a running record number
// for each channel. Each run builds its own, before its timing starts.
struct Channels {
    std::array<DeviceStr_, kChannels> slots;
    std::array<int32_t, kChannels> numbers{};
    Channels(const std::string& dir, Clock& clock) {
        for (int k = 0; k < kChannels; ++k) {
            bench::BenchChannel c;
            c.logDirectory = dir;
            c.valueFormatIndex = "2";
            bench::fillBenchChannel(slots[size_t(k)], k, c, clock);
            slots[size_t(k)].lastFlushTime = 0;  // as a new channel: its first sample writes
        }
    }
    // Sums the file sizes, so records still waiting in a slot's pendingLogText are not included.
    uintmax_t bytesOnDisk(const std::string& dir) const {
        uintmax_t bytes = 0;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.is_regular_file()) bytes += e.file_size();
        return bytes;
    }
};

struct Counts {
    uint64_t records = 0, appends = 0;
};

// Each call adds a record, so an empty pending text afterwards means it was appended.
void writeOne(Channels& ch, int k, double t, const LogEnvironment& env, Counts& counts) {
    DeviceStr_& s = ch.slots[size_t(k)];
    WriteDataLog(s, ch.numbers[size_t(k)], t, kValues[k & 3], env);
    ++counts.records;
    counts.appends += s.pendingLogText.empty();
}

// Runs without sleeping: sample time comes from the loop counters, so the speed is set by the
// writer alone. The default 600 s make 6000 rounds and 1,482,000 records.
void virtualRun(const std::string& dir, double seconds) {
    SampleClock clock{kStart};
    const LogEnvironment env{clock, {}};
    Channels ch(dir, clock);
    Counts counts;
    const long rounds = long(seconds * kRateHz);
    const double c0 = threadCpuSeconds();
    const auto w0 = std::chrono::steady_clock::now();
    for (long r = 0; r < rounds; ++r) {
        for (int k = 0; k < kChannels; ++k) {
            // Channels are spread over the 100 ms of a round, as a polling thread visits them.
            const double t = kStart + (double(r) + double(k) / kChannels) / kRateHz / 86400.0;
            // Set before the write, so that the clock in env and the sample's own time agree.
            clock.now_ = t;
            writeOne(ch, k, t, env, counts);
        }
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    const double cpu = threadCpuSeconds() - c0;
    std::printf("virtual time: %.0f s of sampling, %d channels x %d Hz\n", seconds, kChannels,
                kRateHz);
    // One append per channel and second shows as 1.00; ten would mean that every record was
    // appended by itself.
    std::printf("  records %llu, appends %llu (%.2f per channel-second), %.1f MB on disk\n",
                (unsigned long long)counts.records, (unsigned long long)counts.appends,
                double(counts.appends) / seconds / kChannels, double(ch.bytesOnDisk(dir)) / 1e6);
    std::printf("  %.2f M records/s, %.0f ns CPU per record, %.1f us CPU per append\n",
                double(counts.records) / wall / 1e6, cpu / double(counts.records) * 1e9,
                cpu / double(counts.appends) * 1e6);
    // CPU time over sampled time: 0.6 s of CPU for 600 s of sampling is 0.1 %.
    std::printf("  the real load (2470 records/s) would take %.3f %% of one core\n",
                cpu / seconds * 100.0);
}

void realRun(const std::string& dir, double seconds) {
    Clock& clock = systemClock();
    const LogEnvironment env{clock, {}};
    Channels ch(dir, clock);
    Counts counts;
    std::vector<double> callUs;
    // Room for every planned call and one round more, so that growing the vector does not disturb
    // the measured loop.
    callUs.reserve(size_t(seconds * kRateHz * kChannels) + kChannels);
    const double c0 = threadCpuSeconds();
    const auto w0 = std::chrono::steady_clock::now();
    auto next = w0;
    // Tested once a round, so a round that has begun is finished for all channels.
    while (std::chrono::steady_clock::now() - w0 < std::chrono::duration<double>(seconds)) {
        for (int k = 0; k < kChannels; ++k) {
            const auto a = std::chrono::steady_clock::now();
            // Reading the clock is part of the timed call.
            writeOne(ch, k, clock.now(), env, counts);
            callUs.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - a)
                    .count());
        }
        // Counted from the previous deadline and not from now, so the work of a round does not
        // stretch the period: after 30 ms of writing the sleep is 70 ms. When a round overruns,
        // sleep_until returns at once and the next rounds catch up.
        next += std::chrono::milliseconds(1000 / kRateHz);
        std::this_thread::sleep_until(next);
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    const double cpu = threadCpuSeconds() - c0;
    std::sort(callUs.begin(), callUs.end());
    // Needs the sorted times. The index is rounded down: of 24700 calls, q = 0.99 takes element
    // 24452.
    const auto at = [&](double q) { return callUs[size_t(q * double(callUs.size() - 1))]; };
    std::printf("wall clock: %.1f s, %d channels x %d Hz\n", wall, kChannels, kRateHz);
    std::printf("  records %llu (%.0f/s), appends %llu (%.0f/s)\n",
                (unsigned long long)counts.records, double(counts.records) / wall,
                (unsigned long long)counts.appends, double(counts.appends) / wall);
    std::printf("  writer CPU %.3f %% of one core (%.2f us per record)\n", cpu / wall * 100.0,
                cpu / double(counts.records) * 1e6);
    std::printf("  call time: median %.2f us, p99 %.1f us, max %.0f us\n", at(0.5), at(0.99),
                callUs.back());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string base = argc > 1 ? argv[1] : fs::temp_directory_path().string();
    const double virtualSeconds = argc > 2 ? std::atof(argv[2]) : 600;
    const double realSeconds = argc > 3 ? std::atof(argv[3]) : 10;
    // mkdtemp needs the six X at the end and writes the name it chose over them, so dir holds the
    // real folder afterwards.
    std::string dir = (fs::path(base) / "tessarin-log-write-XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    // Zeroed first, so a failed statfs prints type 0x0. The type is shown because the timings
    // depend on where the files go.
    struct statfs fsInfo {};
    statfs(dir.c_str(), &fsInfo);
    std::printf("log folder %s (file system type 0x%lx)\n", dir.c_str(), long(fsInfo.f_type));
    // Both runs use the same channel setup, so each gets a subfolder to keep their files apart.
    virtualRun(dir + "/virtual", virtualSeconds);
    realRun(dir + "/real", realSeconds);
    // With an error code remove_all does not throw, so a folder that cannot be removed does not
    // spoil a finished run.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
