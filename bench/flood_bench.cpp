// Prints what a slave that streams bytes without end costs the polling thread of its device,
// and how often the device's other channel is still visited. One device, two channels at
// 100 ms (time-out 100 ms, response time 10 ms): A on slave 1, answered 5-10 ms after each
// request with a good reply; B on slave 2, which once asked streams 0x22 without end: as fast
// as the line takes it, and at 2 MB/s and 1 MB/s (a pty takes about 1 MB/s at most). Beside
// them two rows without a flood:
// B silent (every visit a time-out, as under the flood) and B answering like A. The slaves are
// a thread of this process on the far end of RTU over TCP (127.0.0.1) and of a pseudo-terminal.
// `bench_flood_bench [--seconds N] [--rate B|max]` measures N seconds a row (10) and has one
// flood row only, at B bytes a second or as fast as the line takes.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/checksums.h"
#include "acquisition/seri_thread.h"
#include "bench_channel.h"
#include "bench_stats.h"
#include "sim/sim_pty.h"

using namespace tessarin;
using namespace tessarin::bench;
namespace fs = std::filesystem;

namespace {

constexpr double kWarmSeconds = 1.0;
constexpr uint8_t kStreamByte = 0x22;
constexpr uint16_t kValue = 42;
constexpr size_t kChunk = 64 * 1024;

enum class Link { RtuTcp, Pty };
enum class SlaveB { Floods, Silent, Answers };

const char* linkName(Link l) {
    return l == Link::Pty ? "pty" : "RTU over TCP";
}

struct RowKind {
    SlaveB b;
    double rate = 0;  // of a flood, bytes a second; 0: as fast as the line takes them
};

std::string rowName(RowKind k) {
    if (k.b == SlaveB::Silent) return "B silent";
    if (k.b == SlaveB::Answers) return "B answers";
    if (k.rate <= 0) return "B floods, max";
    char text[48];
    std::snprintf(text, sizeof text, "B floods, %.3g B/s", k.rate);
    return text;
}

double threadCpuSeconds(clockid_t id) {
    timespec t{};
    clock_gettime(id, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The bytes thrown away as a flood, where the polling thread counts them; -1 where it does
// not (the code before it did).
template <typename Thread>
int64_t floodBytesOf(const Thread& t) {
    if constexpr (requires { t.FloodBytes(); })
        return int64_t(t.FloodBytes());
    else
        return -1;
}

// Slaves 1 and 2 on one line, served by a thread of their own: requests are whole 8-byte RTU
// frames with a good checksum; a reply goes out whole, between two pieces of the stream.
class Slaves {
public:
    Slaves(SlaveB b, double rate) : b_(b), rate_(rate) {}
    ~Slaves() { stop(); }

    bool startTcp() {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
            ::listen(listenFd_, 4) != 0 ||
            ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return false;
        where_ = std::to_string(ntohs(a.sin_port));
        thread_ = std::thread(&Slaves::serve, this);
        return true;
    }
    bool startPty() {
        std::string error;
        if (!openSimPty(pty_, error)) {
            std::fprintf(stderr, "pty: %s\n", error.c_str());
            return false;
        }
        fd_ = pty_.master;
        where_ = pty_.path;
        thread_ = std::thread(&Slaves::serve, this);
        return true;
    }
    void stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
        if (listenFd_ >= 0) ::close(listenFd_);
        if (fd_ >= 0 && fd_ != pty_.master) ::close(fd_);
        closeSimPty(pty_);
        listenFd_ = fd_ = -1;
    }
    // Ends the stream, so that a thread that cannot stop reading it can be paused.
    void hush() { hushed_.store(true); }

    const std::string& where() const { return where_; }
    double cpuSeconds() const { return cpu_.load(); }
    uint64_t streamed() const { return streamed_.load(); }

private:
    void serve() {
        const clockid_t self = CLOCK_THREAD_CPUTIME_ID;
        std::mt19937 random(7);
        std::uniform_real_distribution<double> answerDelay(0.005, 0.010);
        struct Answer {
            double at;
            uint8_t slave;
        };
        std::vector<Answer> answersDue;
        std::vector<uint8_t> in, out;
        const std::vector<uint8_t> stream(kChunk, kStreamByte);
        bool streaming = false;
        double streamStart = 0;
        uint64_t sentAtRate = 0;
        while (!stop_.load()) {
            cpu_.store(threadCpuSeconds(self));
            const double t = now();
            pollfd p[2] = {{fd_, short(fd_ >= 0 ? POLLIN : 0), 0}, {listenFd_, POLLIN, 0}};
            const bool flooding = streaming && !hushed_.load();
            if (fd_ >= 0 && (!out.empty() || (flooding && rate_ <= 0))) p[0].events |= POLLOUT;
            int timeoutMs = 1;
            if (!flooding && out.empty()) {
                timeoutMs = 20;  // for the stop flag
                for (const Answer& due : answersDue)
                    timeoutMs = std::min(timeoutMs, std::max(0, int((due.at - t) * 1000)));
            }
            ::poll(p, listenFd_ >= 0 ? 2 : 1, timeoutMs);
            if (listenFd_ >= 0 && (p[1].revents & POLLIN)) {
                // A master that reconnects starts on a new connection, its slaves quiet.
                const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd >= 0) {
                    if (fd_ >= 0) ::close(fd_);
                    fd_ = fd;
                    int one = 1;
                    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    in.clear();
                    out.clear();
                    answersDue.clear();
                    streaming = false;
                    continue;
                }
            }
            if (fd_ < 0) continue;
            if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                uint8_t buffer[512];
                const ssize_t n = ::read(fd_, buffer, sizeof buffer);
                if (n > 0) in.insert(in.end(), buffer, buffer + n);
            }
            for (; in.size() >= 8;) {
                const uint16_t crc = Crc16(in.data(), 6);
                if (in[6] != uint8_t(crc) || in[7] != uint8_t(crc >> 8)) {
                    in.erase(in.begin());
                    continue;
                }
                const uint8_t slave = in[0];
                in.erase(in.begin(), in.begin() + 8);
                if (slave == 1 || (slave == 2 && b_ == SlaveB::Answers))
                    answersDue.push_back({now() + answerDelay(random), slave});
                else if (slave == 2 && b_ == SlaveB::Floods && !streaming) {
                    streaming = true;
                    streamStart = now();
                    sentAtRate = 0;
                }
            }
            for (size_t k = 0; k < answersDue.size();) {
                if (answersDue[k].at > now()) {
                    ++k;
                    continue;
                }
                uint8_t reply[7] = {answersDue[k].slave, 3, 2, uint8_t(kValue >> 8),
                                    uint8_t(kValue)};
                answersDue.erase(answersDue.begin() + long(k));
                const uint16_t crc = Crc16(reply, 5);
                reply[5] = uint8_t(crc);
                reply[6] = uint8_t(crc >> 8);
                out.insert(out.end(), reply, reply + 7);
            }
            if (!out.empty()) {
                const ssize_t n = ::write(fd_, out.data(), out.size());
                if (n > 0) out.erase(out.begin(), out.begin() + n);
                if (!out.empty()) continue;  // a reply is never cut by the stream
            }
            if (!flooding) continue;
            size_t want = kChunk;
            if (rate_ > 0) {
                const double owed = rate_ * (now() - streamStart) - double(sentAtRate);
                // A line that took less for a while gets no burst afterwards.
                if (owed > double(kChunk)) streamStart = now() - double(sentAtRate) / rate_;
                want = size_t(std::clamp(owed, 0.0, double(kChunk)));
            }
            if (want == 0) continue;
            const ssize_t n = ::write(fd_, stream.data(), want);
            if (n > 0) {
                sentAtRate += uint64_t(n);
                streamed_.fetch_add(uint64_t(n));
            }
        }
        cpu_.store(threadCpuSeconds(self));
    }

    SlaveB b_;
    double rate_;  // bytes a second; 0: as fast as the line takes them
    int listenFd_ = -1;
    int fd_ = -1;
    SimPty pty_;
    std::string where_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> hushed_{false};
    std::atomic<double> cpu_{0};
    std::atomic<uint64_t> streamed_{0};
};

// Counts the visits of each channel on the polling thread and learns which thread that is.
class VisitViews final : public AcquisitionViews {
public:
    void appendSample(int, int slot, double, const std::string&) override {
        note();
        if (slot == 0 || slot == 1) samples[slot].fetch_add(1);
    }
    void setChannelValue(const std::string&, const std::string&) override {}
    // Every failed visit shows "<channel> : <error>"; a late reply's notice is no visit.
    void setMessage(const std::string& text) override {
        note();
        if (text.find("LATE REPLY") != std::string::npos) return;
        for (int slot = 0; slot < 2; ++slot)
            if (text.rfind("Bench" + std::to_string(slot) + " : ", 0) == 0)
                errors[slot].fetch_add(1);
    }
    bool threadKnown() const { return known_.load(std::memory_order_acquire); }
    pthread_t thread() const { return thread_; }

    std::atomic<long> samples[2] = {0, 0};
    std::atomic<long> errors[2] = {0, 0};

private:
    void note() {
        if (known_.load(std::memory_order_relaxed)) return;
        thread_ = pthread_self();
        known_.store(true, std::memory_order_release);
    }
    pthread_t thread_{};
    std::atomic<bool> known_{false};
};

struct Row {
    bool ran = false;
    double pollingCpu = 0;  // share of a core; -1: its thread was not found
    double processMinusSlave = 0;
    double slaveCpu = 0;
    long samples[2] = {0, 0};
    long errors[2] = {0, 0};
    int64_t floodBytes = -1;
    double streamedPerSecond = 0;
};

Row runRow(Link link, RowKind kind, double seconds, const std::string& logDir) {
    Row row;
    Slaves slaves(kind.b, kind.rate);
    if (!(link == Link::Pty ? slaves.startPty() : slaves.startTcp())) return row;
    VisitViews views;
    AcquisitionContext context;
    context.views = &views;
    TSeriThread thread(context);
    thread.SetTimeCritical(true);
    if (link == Link::Pty) {
        thread.SetTransport(kTransportSerial);
        thread.SetPortName(slaves.where());
        thread.SetBaudRate(115200);
    } else {
        thread.CreateSocket();
        thread.SetRemote("127.0.0.1", std::stoi(slaves.where()));
        thread.SetProtocol(kProtocolRtu);
    }
    for (int slot = 0; slot < 2; ++slot) {
        BenchChannel c;
        c.slaveId = uint8_t(slot + 1);
        c.readInterval = 100;
        c.responseTime = 10;
        c.timeOut = 100;
        c.logDirectory = logDir + "/" + std::to_string(slot);
        fillBenchChannel(thread.Slot(slot), slot, c, systemClock());
    }
    thread.SetChannelListCount(2);
    thread.SetRunningCount(2);
    if (!thread.OpenPort()) return row;
    std::this_thread::sleep_for(std::chrono::duration<double>(kWarmSeconds));
    clockid_t polling{};
    const bool found = views.threadKnown() && pthread_getcpuclockid(views.thread(), &polling) == 0;
    const auto snapshot = [&](Row& r, double sign) {
        for (int k = 0; k < 2; ++k) {
            r.samples[k] += long(sign) * views.samples[k].load();
            r.errors[k] += long(sign) * views.errors[k].load();
        }
        if (found) r.pollingCpu += sign * threadCpuSeconds(polling);
        r.processMinusSlave += sign * (processCpuSeconds() - slaves.cpuSeconds());
        r.slaveCpu += sign * slaves.cpuSeconds();
        r.streamedPerSecond += sign * double(slaves.streamed());
        return now();
    };
    const int64_t flood0 = floodBytesOf(thread);
    const double t0 = snapshot(row, -1);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double t1 = snapshot(row, 1);
    const int64_t flood1 = floodBytesOf(thread);
    const double span = t1 - t0;
    row.pollingCpu = found ? row.pollingCpu / span : -1;
    row.processMinusSlave /= span;
    row.slaveCpu /= span;
    row.streamedPerSecond /= span;
    row.floodBytes = flood0 < 0 ? -1 : flood1 - flood0;
    slaves.hush();
    thread.ClosePort();
    row.ran = true;
    return row;
}

}  // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    double seconds = 10;
    std::vector<RowKind> rows = {{SlaveB::Floods, 0}, {SlaveB::Floods, 2e6}, {SlaveB::Floods, 1e6}};
    bool usage = argc % 2 == 0;
    for (int k = 1; k + 1 < argc; k += 2) {
        const std::string option = argv[k];
        if (option == "--seconds") {
            seconds = std::atof(argv[k + 1]);
        } else if (option == "--rate") {
            const double rate = std::string(argv[k + 1]) == "max" ? 0 : std::atof(argv[k + 1]);
            usage = usage || rate < 0;
            rows = {{SlaveB::Floods, rate}};
        } else {
            usage = true;
        }
    }
    rows.push_back({SlaveB::Silent});
    rows.push_back({SlaveB::Answers});
    if (usage || seconds <= 0) {
        std::fprintf(stderr, "usage: %s [--seconds N] [--rate BYTES_PER_S|max]\n", argv[0]);
        return 2;
    }
    const fs::path logDir =
        fs::temp_directory_path() / ("tessarin-flood-bench-" + std::to_string(::getpid()));
    fs::create_directories(logDir);
    std::printf(
        "The flooding slave streams 0x%02X from its first request on: \"max\" as fast as the "
        "line takes it, else at that rate at most (in pieces a millisecond).\nOne device, "
        "channels A (slave 1, answered in 5-10 ms) and B (slave 2) at 100 ms, time-out 100 ms, "
        "response time 10 ms; %.0f s a row.\nCPU in %% of a core: the polling thread's own "
        "clock, the process less the slave thread, the slave thread. Visits: samples + error "
        "lines.\n\n",
        kStreamByte, seconds);
    std::printf("%-13s %-19s %8s %8s %7s %14s %14s %12s %12s\n", "line", "row", "CPU poll",
                "CPU -sl", "CPU sl", "A visits(good)", "B visits(good)", "flood bytes",
                "streamed B/s");
    for (const Link link : {Link::RtuTcp, Link::Pty}) {
        for (const RowKind& kind : rows) {
            const Row r = runRow(link, kind, seconds, logDir.string());
            if (!r.ran) {
                std::printf("%-13s %-19s did not run\n", linkName(link), rowName(kind).c_str());
                continue;
            }
            char poll[16] = "n/a", flood[24] = "n/a";
            if (r.pollingCpu >= 0) std::snprintf(poll, sizeof poll, "%.1f", 100 * r.pollingCpu);
            if (r.floodBytes >= 0)
                std::snprintf(flood, sizeof flood, "%lld", (long long)r.floodBytes);
            char a[32], bv[32];
            std::snprintf(a, sizeof a, "%ld(%ld)", r.samples[0] + r.errors[0], r.samples[0]);
            std::snprintf(bv, sizeof bv, "%ld(%ld)", r.samples[1] + r.errors[1], r.samples[1]);
            std::printf("%-13s %-19s %8s %8.1f %7.1f %14s %14s %12s %12.0f\n", linkName(link),
                        rowName(kind).c_str(), poll, 100 * r.processMinusSlave, 100 * r.slaveCpu, a,
                        bv, flood, r.streamedPerSecond);
            std::fflush(stdout);
        }
    }
    std::error_code ec;
    fs::remove_all(logDir, ec);
    return 0;
}
