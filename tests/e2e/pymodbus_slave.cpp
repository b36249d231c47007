/*
 * Runs the Python Modbus slave script as a child process and waits until it says it is serving.
 * Both public starts pass their line arguments to one shared start, which launches the script and
 * then reads its handshake from the child's output. A failed handshake stops the child and leaves
 * an error text ending with the script's log.
 */
#include "pymodbus_slave.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

namespace tessarin::test {

namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kScript = TESSARIN_SOURCE_DIR "/tests/e2e/modbus_slave.py";

// A file that cannot be opened gives an empty string. With 1500 bytes asked of a 4000-byte log,
// the text from offset 2500 on is returned.
std::string tailOf(const std::string& path, size_t bytes) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

}  // namespace

const std::string& pymodbusUnavailable() {
    // The static's initializer runs the import probe on the first call only; later calls return
    // the stored result.
    static const std::string reason = [] {
        const int status = runToEnd(
            {kPython, "-c", "import pymodbus.server.async_io, serial, serial_asyncio"}, 20'000);
        if (status == 0) return std::string();
        return std::string(kPython) +
               " cannot import pymodbus, serial and serial_asyncio (install python3-pymodbus, "
               "python3-serial and python3-serial-asyncio); the end-to-end tests need that "
               "independent Modbus slave";
    }();
    return reason;
}

const std::string& socatUnavailable() {
    static const std::string reason =
        findOnPath("socat").empty()
            ? std::string(
                  "socat is not installed; the serial-line end-to-end tests need its pty "
                  "pairs")
            : std::string();
    return reason;
}

bool PymodbusSlave::startTcp(Framing framing, int port) {
    return start(framing, {"--tcp", "--port", std::to_string(port)}, true);
}

bool PymodbusSlave::startSerial(Framing framing, const std::string& path) {
    return start(framing, {"--serial", path}, false);
}

bool PymodbusSlave::start(Framing framing, const std::vector<std::string>& lineArgs,
                          bool expectPort) {
    stop();
    error_.clear();
    // Indexed by the enum's value, so the order must match Framing: ModbusTcp is 2 and selects
    // "socket".
    const char* names[] = {"rtu", "ascii", "socket"};
    std::vector<std::string> argv{kPython, kScript, "--framing", names[int(framing)]};
    argv.insert(argv.end(), lineArgs.begin(), lineArgs.end());
    if (!process_.start(argv, logPath_)) return fail("could not start " + std::string(kPython));

    using SteadyClock = std::chrono::steady_clock;
    // One deadline covers both handshake lines: if PORT takes 4 s of the 10 s, READY has 6 s left.
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    auto left = [&] {
        return int(std::max<int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now())
                   .count()));
    };
    std::string line;
    if (expectPort) {
        if (!process_.readLine(line, left()) || line.rfind("PORT ", 0) != 0)
            return fail("no \"PORT n\" line (got \"" + line + "\")");
        // "PORT 5020" gives 5020. Stopping or killing the slave leaves port_ as it is, so a caller
        // can restart at the same port.
        port_ = std::stoi(line.substr(5));
    }
    if (!process_.readLine(line, left()) || line != "READY")
        return fail("no \"READY\" line (got \"" + line + "\")");
    return true;
}

bool PymodbusSlave::fail(const std::string& what) {
    // Stopped before the log is read, so the tail can include what the script wrote while ending.
    process_.stop(2000);
    error_ = "the Modbus slave script did not start: " + what + "; its log ends with:\n" +
             tailOf(logPath_, 1500);
    return false;
}

void PymodbusSlave::stop() {
    process_.stop(5000);
}

void PymodbusSlave::kill() {
    process_.kill();
}

}  // namespace tessarin::test
