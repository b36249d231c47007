#pragma once
// What the polling bench watches a real polling thread with: the views note, on the polling
// thread, when each delivered sample's request went out; the lines count the requests sent.
#include <time.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "acquisition/acquisition_views.h"
#include "acquisition/clock.h"
#include "acquisition/line_factory.h"
#include "acquisition/seri_thread.h"

namespace tessarin::bench {

struct SampleNote {
    int slot;
    int64_t requestTicks;    // the slot's last request counter: when this sample was asked for
    int64_t deliveredTicks;  // when it reached the views
    double threadCpuSeconds;
};

class IntervalViews final : public AcquisitionViews {
public:
    IntervalViews() { notes_.reserve(1 << 18); }
    void watch(TSeriThread& thread) { thread_ = &thread; }

    void appendSample(int, int slotIndex, double, const std::string&) override {
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        notes_.push_back({slotIndex, thread_->Slot(slotIndex).lastRequestCounter,
                          systemClock().counter(), double(cpu.tv_sec) + double(cpu.tv_nsec) / 1e9});
    }
    void setChannelValue(const std::string&, const std::string&) override {}
    // A run of good replies clears the panel with an empty text; only the others are failures.
    void setMessage(const std::string& text) override {
        if (!text.empty()) ++failures_;
    }

    // Read only while the polling thread is paused.
    const std::vector<SampleNote>& notes() const { return notes_; }
    int failures() const { return failures_.load(); }

private:
    TSeriThread* thread_ = nullptr;
    std::vector<SampleNote> notes_;
    std::atomic<int> failures_{0};
};

// Forwards to a real line and counts the frames written to it.
class CountingLine final : public Transport {
public:
    CountingLine(std::unique_ptr<Transport> line, std::atomic<uint64_t>& writes)
        : line_(std::move(line)), writes_(writes) {}
    bool open() override { return line_->open(); }
    bool close() override { return line_->close(); }
    bool isOpen() const override { return line_->isOpen(); }
    int bytesWaiting() override { return line_->bytesWaiting(); }
    int read(uint8_t* buffer, int max) override { return line_->read(buffer, max); }
    bool write(const uint8_t* data, int size) override {
        writes_.fetch_add(1, std::memory_order_relaxed);
        return line_->write(data, size);
    }
    int discardInput() override { return line_->discardInput(); }
    bool waitForInput(Clock& clock, int64_t deadline, WakeSignal& wake) override {
        return line_->waitForInput(clock, deadline, wake);
    }
    bool lost() const override { return line_->lost(); }
    ReconnectOutcome reconnect(const StopRequested& stop) override {
        return line_->reconnect(stop);
    }

private:
    std::unique_ptr<Transport> line_;
    std::atomic<uint64_t>& writes_;
};

// The system's TCP node lines, counted.
class CountingLines final : public LineFactory {
public:
    std::unique_ptr<Transport> serial(const std::string&, const SerialSettings&) override {
        return nullptr;
    }
    std::unique_ptr<Transport> node(const std::string& address, int port,
                                    std::function<void()> pumpEvents) override {
        return std::make_unique<CountingLine>(
            systemLineFactory().node(address, port, std::move(pumpEvents)), writes_);
    }
    uint64_t writes() const { return writes_.load(std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> writes_{0};
};

}  // namespace tessarin::bench
