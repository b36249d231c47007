// Prints the polling engine's core costs: one sample through the reply check, decoding, the
// queue hand-off and the data-log append; one pass over active slots that are not due; and
// the CPU a polling thread spends per 1 ms wake-up beside a bare 1 ms sleep loop.
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "acquisition/checksums.h"
#include "acquisition/delivery_queue.h"
#include "acquisition/modbus_rtu.h"
#include "acquisition/seri_thread.h"
#include "bench_channel.h"

using namespace tessarin;
using WallClock = std::chrono::steady_clock;

namespace {

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Sleeps return at once, so a pass costs only its own work.
class NoSleepClock final : public tessarin::Clock {
public:
    int64_t counter() override { return systemClock().counter(); }
    int64_t frequency() override { return systemClock().frequency(); }
    void sleepMs(uint32_t) override {}
    double now() override { return 45000.5; }
};

// A line that never has anything to say.
class SilentLine final : public Transport {
public:
    bool open() override { return true; }
    bool close() override { return true; }
    bool isOpen() const override { return true; }
    int bytesWaiting() override { return 0; }
    int read(uint8_t*, int) override { return 0; }
    bool write(const uint8_t*, int) override { return true; }
};

// Channels that are never due unless their interval says so; no flush within a run.
void fillSlot(DeviceStr_& s, int index, const std::string& logDir, uint32_t interval) {
    bench::BenchChannel c;
    c.offset = uint32_t(index);
    c.readInterval = interval;
    c.logDirectory = logDir;
    c.valueFormatIndex = "2";
    fillBenchChannel(s, index, c, systemClock());
    s.lastRequestCounter = systemClock().counter();
}

double seconds(const timeval& tv) {
    return double(tv.tv_sec) + double(tv.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const long samples = argc > 1 ? std::atol(argv[1]) : 2'000'000;
    const auto dir = std::filesystem::temp_directory_path() / "tessarin-engine-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);

    // 1. One sample: reply check + decode + queue hand-off + data-log append.
    {
        NoSleepClock clock;
        DeliveryQueue queue;
        NullViews discard;
        AcquisitionContext ctx;
        ctx.clock = &clock;
        ctx.views = &queue;
        ctx.manualPasses = true;
        TSeriThread thread(ctx);
        DeviceStr_& s = thread.Slot(0);
        fillSlot(s, 0, dir.string(), 1000);
        s.lastFlushTime = 45000.5;  // appends only: the run spans 0.2 s, the write comes at 1 s
        s.fileStartTime = 45000.5;
        uint8_t reply[7] = {1, 3, 2, 0xFB, 0x2E, 0, 0};
        const uint16_t crc = Crc16(reply, 5);
        reply[5] = uint8_t(crc);
        reply[6] = uint8_t(crc >> 8);
        const auto t0 = WallClock::now();
        for (long i = 0; i < samples; ++i) {
            std::memcpy(thread.ReceiveBuffer(), reply, sizeof reply);
            thread.HandleReply(0, 0, 45000.5 + double(i) * 1e-12,
                               7);  // stays inside one 1 s block
            if ((i & 1023) == 1023) {
                queue.drainTo(discard);    // as the user-interface thread does, reusing its buffer
                s.pendingLogText.clear();  // what a flush does, without the disk
            }
        }
        const double ns = std::chrono::duration<double, std::nano>(WallClock::now() - t0).count() /
                          double(samples);
        std::printf(
            "core cost per sample (check, decode, hand-off, log append): %.0f ns  [target <= 1000 "
            "ns]\n",
            ns);
    }

    // 2. One pass over a slot that is active but not due, sleeps removed.
    {
        NoSleepClock clock;
        AcquisitionContext ctx;
        ctx.clock = &clock;
        ctx.manualPasses = true;
        TSeriThread thread(ctx);
        thread.SetLine(std::make_unique<SilentLine>());
        thread.OpenPort();
        for (int k = 0; k < kSlotCount; ++k) fillSlot(thread.Slot(k), k, dir.string(), 0xFFFFFFFFu);
        thread.SetChannelListCount(kSlotCount);
        thread.SetRunningCount(kSlotCount);
        int walk = -1;
        const long passes = 20'000'000;
        const auto t0 = WallClock::now();
        for (long i = 0; i < passes; ++i) thread.RunPass(walk);
        const double ns = std::chrono::duration<double, std::nano>(WallClock::now() - t0).count() /
                          double(passes);
        std::printf(
            "pass over an active slot that is not due (sleeps removed): %.1f ns  [target <= 1000 "
            "ns]\n",
            ns);
    }

    // 3. CPU per 1 ms wake-up: a bare sleep loop, then the real polling thread with 247
    //    active slots that are not due, each for the same wall time.
    {
        const double span = 2.0;
        long bareWakes = 0;
        double bareCpu = 0;
        std::thread bare([&] {
            const double c0 = threadCpuSeconds();
            const auto end = WallClock::now() + std::chrono::duration<double>(span);
            while (WallClock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++bareWakes;
            }
            bareCpu = threadCpuSeconds() - c0;
        });
        bare.join();

        TSeriThread thread{AcquisitionContext{}};
        thread.SetLine(std::make_unique<SilentLine>());
        for (int k = 0; k < kSlotCount; ++k) fillSlot(thread.Slot(k), k, dir.string(), 0xFFFFFFFFu);
        thread.SetChannelListCount(kSlotCount);
        thread.SetRunningCount(kSlotCount);
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        thread.OpenPort();
        std::this_thread::sleep_for(std::chrono::duration<double>(span));
        thread.ClosePort();
        getrusage(RUSAGE_SELF, &after);
        const double cpu = seconds(after.ru_utime) - seconds(before.ru_utime) +
                           seconds(after.ru_stime) - seconds(before.ru_stime);
        std::printf("bare 1 ms sleep loop: %ld wake-ups in %.1f s, %.1f us CPU per wake-up\n",
                    bareWakes, span, bareCpu / double(bareWakes) * 1e6);
        std::printf(
            "polling thread, 247 active slots not due: %llu passes in %.1f s, %.1f us CPU per "
            "pass\n",
            (unsigned long long)thread.PassCount(), span, cpu / double(thread.PassCount()) * 1e6);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
