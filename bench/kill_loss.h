#pragma once
// Records lost when a logging process is killed with SIGKILL. The logging runs in a child
// process and counts, in memory shared with the parent, every sample it hands to the
// data-log writer; after the chosen time the parent kills it and counts the complete records
// in the data-log files. Reusable by any benchmark that logs: only the body differs.
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "acquisition/acquisition_views.h"

namespace tessarin::bench {

// Lives in memory shared by the parent and the logging child.
struct SampleCounter {
    std::atomic<uint64_t> samples{0};
    std::atomic<int64_t> firstSampleNs{0};  // steady clock
    void add() {
        if (samples.fetch_add(1, std::memory_order_relaxed) == 0)
            firstSampleNs.store(nowNs(), std::memory_order_relaxed);
    }
    static int64_t nowNs() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

// Views for a polling thread that count its samples: the thread hands each good sample to
// the chart (here) right before the data-log writer.
class CountingViews final : public AcquisitionViews {
public:
    explicit CountingViews(SampleCounter& counter) : counter_(counter) {}
    void appendSample(int, int, double, const std::string&) override { counter_.add(); }
    void setChannelValue(const std::string&, const std::string&) override {}
    void setMessage(const std::string&) override {}

private:
    SampleCounter& counter_;
};

struct KillLoss {
    uint64_t samples = 0;  // handed to the writer before the kill
    uint64_t records = 0;  // complete records in the data-log files afterwards
    double seconds = 0;    // from the first sample to the kill
    uint64_t lost() const { return samples > records ? samples - records : 0; }
    // The loss as seconds of logging at the run's mean sample rate.
    double lostSeconds() const {
        return samples == 0 || seconds <= 0 ? 0 : double(lost()) / (double(samples) / seconds);
    }
};

// Complete records (lines ended by CR LF after the three header lines) of every data-log
// file "N_f/N_n.txt" below `logDirectory`; error logs are not counted.
inline uint64_t CountDataLogRecords(const std::string& logDirectory) {
    namespace fs = std::filesystem;
    static const std::regex dataFile(R"((.+)_[0-9]+\.txt)");
    uint64_t records = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(logDirectory, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file() || !std::regex_match(it->path().filename().string(), dataFile))
            continue;
        FILE* f = std::fopen(it->path().c_str(), "rb");
        if (!f) continue;
        uint64_t lines = 0;
        int previous = 0;
        for (int c; (c = std::fgetc(f)) != EOF; previous = c)
            lines += previous == '\r' && c == '\n';
        std::fclose(f);
        records += lines > 3 ? lines - 3 : 0;
    }
    return records;
}

// Runs `logging` in a child process (it must call counter.add() once per sample handed to
// the writer and not return), kills the child with SIGKILL `seconds` after its first sample
// and counts the records on disk under `logDirectory`. Call it before starting threads.
inline KillLoss MeasureKillLoss(double seconds, const std::string& logDirectory,
                                const std::function<void(SampleCounter&)>& logging) {
    void* shared = mmap(nullptr, sizeof(SampleCounter), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return {};
    auto* counter = new (shared) SampleCounter;
    const pid_t pid = fork();
    if (pid == 0) {
        logging(*counter);
        _exit(0);
    }
    KillLoss result;
    if (pid > 0) {
        // Bounded: a child that never samples is killed after `seconds` + 30 s all the same.
        const auto giveUp =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds + 30);
        while (counter->samples.load() == 0 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int64_t first = counter->firstSampleNs.load();
        while (first != 0 && double(SampleCounter::nowNs() - first) / 1e9 < seconds &&
               std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int64_t killedNs = SampleCounter::nowNs();
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        result.samples = counter->samples.load();
        result.seconds = first == 0 ? 0 : double(killedNs - first) / 1e9;
        result.records = CountDataLogRecords(logDirectory);
    }
    munmap(shared, sizeof(SampleCounter));
    return result;
}

}  // namespace tessarin::bench
