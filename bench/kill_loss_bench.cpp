// Logs real polling threads against the in-process simulated slave over loopback TCP, kills
// the process with SIGKILL after N seconds and prints the samples taken, the records that
// reached the data-log files and the loss in seconds of logging.
// Usage: bench_kill_loss_bench [seconds] [devices] [channels per device] [interval ms]
//        (defaults: 10 4 25 100)
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/seri_thread.h"
#include "bench_channel.h"
#include "kill_loss.h"
#include "sim/sim_server.h"

using namespace tessarin;
using namespace tessarin::bench;
namespace fs = std::filesystem;

namespace {

// The child's body: never returns.
void logUntilKilled(SampleCounter& counter, const std::string& dir, int devices, int perDevice,
                    uint32_t intervalMs) {
    SimServer sim(SimConfig{});
    if (!sim.start()) {
        std::fprintf(stderr, "cannot start the simulated slave: %s\n", sim.error().c_str());
        _exit(1);
    }
    CountingViews views(counter);
    std::vector<std::unique_ptr<TSeriThread>> threads;
    for (int d = 0; d < devices; ++d) {
        AcquisitionContext ctx;
        ctx.views = &views;
        auto t = std::make_unique<TSeriThread>(ctx);
        t->CreateSocket();
        t->SetRemote("127.0.0.1", sim.boundPort());
        t->SetProtocol(kProtocolRtu);
        for (int k = 0; k < perDevice; ++k) {
            BenchChannel c;
            c.offset = 100 + uint32_t(d * perDevice + k) % 100;  // the slave's plain registers
            c.readInterval = intervalMs;
            c.responseTime = 2;  // the loopback reply is there by then
            c.timeOut = 200;
            c.logDirectory = dir;
            c.valueFormatIndex = "0";
            fillBenchChannel(t->Slot(k), d * perDevice + k, c, systemClock());
        }
        t->SetChannelListCount(perDevice);
        t->SetRunningCount(perDevice);
        if (!t->OpenPort()) {
            std::fprintf(stderr, "device %d: cannot connect\n", d);
            _exit(1);
        }
        threads.push_back(std::move(t));
    }
    for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    const int devices = argc > 2 ? std::atoi(argv[2]) : 4;
    const int perDevice = argc > 3 ? std::atoi(argv[3]) : 25;
    const uint32_t intervalMs = argc > 4 ? uint32_t(std::atoi(argv[4])) : 100;
    std::string dir = (fs::temp_directory_path() / "tessarin-kill-loss-XXXXXX").string();
    if (!mkdtemp(dir.data()) || devices < 1 || perDevice < 1 || perDevice > kSlotCount) {
        std::fprintf(stderr, "usage: bench_kill_loss_bench [seconds] [devices] [1-247] [ms]\n");
        return 1;
    }
    const KillLoss r = MeasureKillLoss(seconds, dir, [&](SampleCounter& counter) {
        logUntilKilled(counter, dir, devices, perDevice, intervalMs);
    });
    const int channels = devices * perDevice;
    std::printf("%d channels on %d devices, read every %u ms, killed with SIGKILL after %.1f s\n",
                channels, devices, intervalMs, r.seconds);
    std::printf("samples taken %llu (%.0f/s), records on disk %llu, lost %llu\n",
                (unsigned long long)r.samples, r.seconds > 0 ? double(r.samples) / r.seconds : 0.0,
                (unsigned long long)r.records, (unsigned long long)r.lost());
    std::printf("loss: %.2f s of logging  [target <= 1 s]\n", r.lostSeconds());
    std::error_code ec;
    fs::remove_all(dir, ec);
    return r.samples == 0 ? 1 : 0;
}
