// Memory of the logger while its disk is full: real polling threads against in-process
// simulated slaves over loopback TCP, every channel's log directory on a tiny tmpfs filled to
// the last byte (where mounting is refused, a file size limit of 0 makes every write fail
// the same way), the pending records bounded by one shared budget. Samples go through a
// delivery queue drained every 40 ms, as the headless logger does. Prints, every few
// seconds, the process's RSS beside the budget's limit and its own count, the capacity the
// slots really hold and what the allocator holds, so memory the budget leaves out shows.
//   bench_full_disk_bench [--seconds N] [--devices D] [--channels C] [--budget-mib M]
//                         [--interval MS]      (defaults: 60 4 200 32 1)
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/delivery_queue.h"
#include "acquisition/seri_thread.h"
#include "bench_channel.h"
#include "sim/sim_server.h"

using namespace tessarin;
using namespace tessarin::bench;
namespace fs = std::filesystem;

namespace {

class ShownCount final : public AcquisitionViews {
public:
    void appendSample(int, int, double, const std::string&) override { ++samples; }
    void setChannelValue(const std::string&, const std::string&) override {}
    void setMessage(const std::string&) override { ++messages; }
    uint64_t samples = 0, messages = 0;
};

double rssMib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / double(1 << 20);
}

double mib(size_t bytes) {
    return double(bytes) / double(1 << 20);
}

// A disk with no byte left: a tmpfs filled to the last byte, else (no right to mount) every
// file of this process limited to 0 bytes, which fails writes as a full disk does.
class FullDisk {
public:
    explicit FullDisk(const std::string& dir) : dir_(dir) {
        fs::create_directories(dir);
        if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") == 0) {
            mounted_ = true;
            const int fd = ::open((dir + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
            const std::string block(4096, 'x');
            while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
            }
            while (fd >= 0 && ::write(fd, "x", 1) > 0) {
            }
            if (fd >= 0) ::close(fd);
            how_ = "a 64 KiB tmpfs filled to the last byte";
        } else {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit none{0, 0};
            setrlimit(RLIMIT_FSIZE, &none);
            how_ = "a file size limit of 0 (mount refused: " + std::string(std::strerror(errno)) +
                   "); keep standard output off a regular file";
        }
    }
    ~FullDisk() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    const std::string& how() const { return how_; }

private:
    std::string dir_;
    bool mounted_ = false;
    std::string how_;
};

}  // namespace

int main(int argc, char** argv) {
    double seconds = 60;
    int devices = 4, perDevice = 200, budgetMib = 32;
    uint32_t intervalMs = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        const char* v = argv[i + 1];
        if (a == "--seconds")
            seconds = std::atof(v);
        else if (a == "--devices")
            devices = std::atoi(v);
        else if (a == "--channels")
            perDevice = std::atoi(v);
        else if (a == "--budget-mib")
            budgetMib = std::atoi(v);
        else if (a == "--interval")
            intervalMs = uint32_t(std::atoi(v));
    }
    if (devices < 1 || perDevice < 1 || perDevice > kSlotCount || budgetMib < 1) {
        std::fprintf(stderr,
                     "usage: bench_full_disk_bench [--seconds N] [--devices D] "
                     "[--channels 1-247] [--budget-mib M] [--interval MS]\n");
        return 1;
    }
    std::string base = (fs::temp_directory_path() / "tessarin-full-disk-XXXXXX").string();
    if (!mkdtemp(base.data())) return 1;
    const std::string logs = base + "/disk/Logs";

    PendingBudget budget(size_t(budgetMib) << 20);
    DeliveryQueue queue;
    ShownCount shown;
    std::vector<std::unique_ptr<SimServer>> slaves;
    std::vector<std::unique_ptr<TSeriThread>> threads;
    {
        FullDisk disk(base + "/disk");
        std::printf(
            "%d channels on %d devices, read every %u ms, pending budget %d MiB\n"
            "full disk: %s\n",
            devices * perDevice, devices, intervalMs, budgetMib, disk.how().c_str());
        for (int d = 0; d < devices; ++d) {
            slaves.push_back(std::make_unique<SimServer>(SimConfig{}));
            if (!slaves.back()->start()) {
                std::fprintf(stderr, "cannot start a simulated slave: %s\n",
                             slaves.back()->error().c_str());
                return 1;
            }
            AcquisitionContext ctx;
            ctx.views = &queue;
            ctx.pendingBudget = &budget;
            auto t = std::make_unique<TSeriThread>(ctx);
            t->CreateSocket();
            t->SetRemote("127.0.0.1", slaves.back()->boundPort());
            t->SetProtocol(kProtocolRtu);
            for (int k = 0; k < perDevice; ++k) {
                BenchChannel c;
                c.offset = 100 + uint32_t(d * perDevice + k) % 100;  // plain registers
                c.readInterval = intervalMs;
                c.timeOut = 200;
                c.logDirectory = logs;
                fillBenchChannel(t->Slot(k), d * perDevice + k, c, systemClock());
            }
            t->SetChannelListCount(perDevice);
            t->SetRunningCount(perDevice);
            if (!t->OpenPort()) {
                std::fprintf(stderr, "device %d: cannot connect\n", d);
                return 1;
            }
            threads.push_back(std::move(t));
        }

        std::printf("%7s %10s %9s %10s %10s %10s %10s %10s\n", "s", "samples", "RSS MiB", "charged",
                    "held", "heap used", "heap free", "heap mmap");
        const auto start = std::chrono::steady_clock::now();
        auto nextPrint = start;
        double rssAtFull = 0, fullAt = -1, last = 0, lastAt = 0, first = -1;
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            queue.drainTo(shown);
            const auto now = std::chrono::steady_clock::now();
            const double at = std::chrono::duration<double>(now - start).count();
            if (now < nextPrint && at < seconds) continue;
            nextPrint += std::chrono::seconds(5);
            size_t held = 0;
            for (auto& t : threads)
                for (int k = 0; k < perDevice; ++k) {
                    DeviceStr_& s = t->Slot(k);
                    std::lock_guard lock(s.logMutex);
                    held += s.pendingLogText.capacity() + 1;
                }
            const struct mallinfo2 m = mallinfo2();
            last = rssMib();
            lastAt = at;
            if (first < 0) first = last;
            if (fullAt < 0 && double(budget.used()) >= 0.95 * double(budget.limit())) {
                rssAtFull = last;
                fullAt = at;
            }
            std::printf("%7.1f %10llu %9.1f %10.1f %10.1f %10.1f %10.1f %10.1f\n", at,
                        (unsigned long long)shown.samples, last, mib(budget.used()), mib(held),
                        mib(m.uordblks), mib(m.fordblks), mib(m.hblkhd));
            std::fflush(stdout);
            if (at >= seconds) break;
        }
        const double limit = double(budgetMib);
        std::printf("RSS at the end %.1f MiB = %.2f x the budget (%.1f MiB at the start)\n", last,
                    last / limit, first);
        if (fullAt >= 0 && lastAt > fullAt)
            std::printf("growth since the budget filled at %.0f s: %.2f MiB per 10 s\n", fullAt,
                        (last - rssAtFull) / (lastAt - fullAt) * 10);
        else
            std::printf("the budget did not fill: run longer\n");
        threads.clear();  // stopped and joined before the disk goes
    }
    std::error_code ec;
    fs::remove_all(base, ec);
    return 0;
}
