#pragma once
// The independent Modbus slave of the end-to-end tests: tests/e2e/modbus_slave.py run by
// Debian's python3 with pymodbus, over 127.0.0.1 or one end of a pty pair. The seeded
// tables are listed at the top of the script.
#include <string>
#include <vector>

#include "child_process.h"

namespace tessarin::test {

enum class Framing { Rtu, Ascii, ModbusTcp };

// Why the slave cannot run on this machine, or "" when it can: /usr/bin/python3 must import
// pymodbus, serial and serial_asyncio. Checked once.
const std::string& pymodbusUnavailable();
// Why pty pairs cannot be made, or "" when socat is there.
const std::string& socatUnavailable();

class PymodbusSlave {
public:
    static constexpr int kStartTimeoutMs = 10'000;

    // The script's stderr (pymodbus' own log) is appended to `logPath`.
    explicit PymodbusSlave(std::string logPath) : logPath_(std::move(logPath)) {}

    // Serves on 127.0.0.1; port 0 takes any free port. False, with error(), when the script
    // did not report its port and "READY" in time, for instance because the port is taken.
    bool startTcp(Framing framing, int port = 0);
    // Serves on the pty end `path`.
    bool startSerial(Framing framing, const std::string& path);
    // SIGTERM, then SIGKILL after a bound.
    void stop();
    // SIGKILL: the slave dies without closing anything itself.
    void kill();
    bool running() { return process_.running(); }

    int port() const { return port_; }
    pid_t pid() const { return process_.pid(); }
    // What went wrong at the last start, with the end of the script's log.
    const std::string& error() const { return error_; }

private:
    bool start(Framing framing, const std::vector<std::string>& lineArgs, bool expectPort);
    bool fail(const std::string& what);

    std::string logPath_;
    ChildProcess process_;
    int port_ = 0;
    std::string error_;
};

}  // namespace tessarin::test
