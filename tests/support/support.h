#pragma once
// Shared test fixtures: a temporary folder, a virtual clock, a scripted line and a recorder
// of everything the polling threads show.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "acquisition/acquisition_views.h"
#include "acquisition/clock.h"
#include "acquisition/delivery_queue.h"
#include "acquisition/transport.h"

namespace tessarin::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const std::string& content);

// Virtual time: a microsecond counter that only sleeps move on. Single-threaded use. The
// counter starts far from 0, as a real one does, so a never-sent request is due at once.
class VirtualClock final : public Clock {
public:
    static constexpr int64_t kOrigin = 10'000'000'000;  // about 2.8 hours of counter
    explicit VirtualClock(double startDateTime = 45000.5) : start_(startDateTime) {}
    int64_t counter() override { return micros_; }
    int64_t frequency() override { return 1'000'000; }
    void sleepMs(uint32_t ms) override {
        micros_ += int64_t(ms) * 1000;
        sleptMs += ms;
        ++sleeps;
    }
    double now() override { return start_ + double(micros_ - kOrigin) / 86'400'000'000.0; }
    void advanceMs(double ms) { micros_ += int64_t(ms * 1000); }
    double elapsedMs() const { return double(micros_ - kOrigin) / 1000.0; }
    uint64_t sleptMs = 0;
    uint64_t sleeps = 0;  // wake-ups: one per sleep

private:
    double start_;
    int64_t micros_ = kOrigin;
};

// A scripted line on a virtual clock: records every write; bytes scheduled with `arrive`
// become waiting once the clock reaches their time. `onWrite` lets a test play the slave.
class FakeLine final : public Transport {
public:
    explicit FakeLine(Clock& clock, bool node = false) : clock_(clock), node_(node) {}
    // A line that does not open is not there, as for the real lines.
    bool open() override {
        if (!openResult) isLost = true;
        return opened = openResult;
    }
    bool close() override {
        opened = false;
        return true;
    }
    bool isOpen() const override { return opened; }
    int bytesWaiting() override;
    int read(uint8_t* buffer, int max) override;
    bool write(const uint8_t* data, int size) override;
    int discardInput() override;
    // Sleeps until the next scheduled bytes arrive or the deadline, whichever is first.
    bool waitForInput(Clock& clock, int64_t deadline, WakeSignal& wake) override;
    bool lost() const override { return isLost; }
    std::string openAdvice() const override { return advice; }
    ReconnectOutcome reconnect(const StopRequested& stop) override;
    bool takesBaudRate(uint32_t baud) override { return !refusedBaudRates.count(baud); }

    // Bytes that become readable `delayMs` after now.
    void arrive(double delayMs, const std::vector<uint8_t>& bytes);
    void arrive(double delayMs, const std::string& text);

    bool node() const { return node_; }
    bool openResult = true;
    bool opened = false;
    bool failRead = false;  // a read with bytes waiting fails
    bool failWrite = false;
    bool isLost = false;
    bool reconnectResult = false;
    std::string advice;  // what openAdvice says
    std::set<uint32_t> refusedBaudRates;  // speeds the line's driver cannot reach
    ReconnectOutcome failedReconnect = ReconnectOutcome::kFailed;  // how a failed one ends
    // Called inside reconnect() with the thread's stop test (a connect under way).
    std::function<void(const StopRequested&)> duringReconnect;
    int reconnectAttempts = 0;
    int discarded = 0;  // bytes thrown away by discardInput
    std::vector<double> reconnectTimesMs;
    std::vector<std::vector<uint8_t>> writes;  // every write call
    std::vector<double> writeTimesMs;          // clock time of each write
    std::vector<double> readTimesMs;           // clock time of each read that got bytes
    std::function<void(const std::vector<uint8_t>&, FakeLine&)> onWrite;

private:
    struct Chunk {
        int64_t at;
        std::vector<uint8_t> bytes;
    };
    void settle();
    Clock& clock_;
    bool node_;
    std::deque<Chunk> scheduled_;
    std::vector<uint8_t> waiting_;
};

// Records everything shown, in order; safe to call from any thread.
class RecordingViews final : public AcquisitionViews {
public:
    void appendSample(int deviceIndex, int slotIndex, double sampleTime,
                      const std::string& valueText) override;
    void setChannelValue(const std::string& channelName, const std::string& valueText) override;
    void setMessage(const std::string& text) override;
    std::vector<Delivery> items() const;
    std::vector<Delivery> samples() const;
    std::vector<std::string> messages() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Delivery> items_;
};

std::vector<uint8_t> bytes(std::initializer_list<int> values);
std::vector<uint8_t> hexBytes(const std::string& hex);  // "01 03 02 00 2A"

}  // namespace tessarin::test
