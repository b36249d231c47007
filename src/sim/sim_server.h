#pragma once
// The simulated Modbus slave line served on one thread: raw RTU or ASCII frames over TCP on
// 127.0.0.1 (no MBAP header, as behind a serial-to-Ethernet gateway; several clients at
// once) or over a pseudo-terminal it creates. Usable in-process by the demo and benchmarks.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_device.h"
#include "sim/sim_faults.h"
#include "sim/sim_line_pace.h"
#include "sim/sim_protocol.h"

namespace tessarin {

enum class SimLink { Tcp, Pty };

struct SimConfig {
    SimFraming framing = SimFraming::Rtu;
    SimLink link = SimLink::Tcp;
    uint16_t port = 0;    // TCP on 127.0.0.1; 0 = any free port
    std::string ptyLink;  // pty: also create this symlink to the slave side (optional)
    static constexpr uint8_t kDefaultSlaveIds[] = {1, 2};
    std::vector<uint8_t> slaveIds{std::begin(kDefaultSlaveIds), std::end(kDefaultSlaveIds)};
    SimFaults faults;
    SimLinePace pace;  // each connection (and the pseudo-terminal) is a line of its own
    // Holding registers of every slave as if written before the start (address, value), so
    // that several registers of one slave hold values known to differ.
    std::map<uint16_t, uint16_t> presetHolding;
    uint64_t seed = 1;
    // Seconds the register model sees; empty = steady clock since start().
    std::function<double()> modelTime;
};

class SimServer {
public:
    explicit SimServer(SimConfig config);
    ~SimServer();  // stops
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Opens the listening socket or the pseudo-terminal and starts serving; false with
    // error() set when that fails or the server already runs.
    bool start();
    // Ends the serving thread (it wakes at once, or within 100 ms) and closes everything.
    void stop();
    bool running() const { return thread_.joinable(); }

    uint16_t boundPort() const { return boundPort_; }
    const std::string& ptyPath() const { return ptyPath_; }
    const std::string& error() const { return error_; }
    SimStats stats() const;  // any thread

private:
    struct Connection;
    using TimePoint = std::chrono::steady_clock::time_point;

    bool openTcp();
    bool openPty();
    void closeAll();
    void run();
    void acceptClients();
    void readFrom(Connection& c, TimePoint now);
    void flush(Connection& c);
    double modelSeconds(TimePoint now) const;

    SimConfig config_;
    std::unique_ptr<SimDevice> device_;
    std::vector<std::unique_ptr<Connection>> connections_;
    int listenFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int ptySlave_ = -1;
    bool linked_ = false;
    uint16_t boundPort_ = 0;
    std::string ptyPath_;
    std::string error_;
    TimePoint started_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex statsMutex_;
    SimStats stats_;
};

}  // namespace tessarin
