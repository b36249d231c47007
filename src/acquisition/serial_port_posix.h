#pragma once
#include <termios.h>

#include <atomic>
#include <chrono>
#include <string>

#include "acquisition/serial_settings.h"
#include "acquisition/transport.h"

namespace tessarin {

// A serial line through termios: a device path such as /dev/ttyUSB0, or a pseudo-terminal.
// Held exclusively from open to close (TIOCEXCL and a non-blocking flock, so a second opener
// is refused even with root rights); the port's own termios is put back when it closes.
class SerialPort final : public Transport {
public:
    SerialPort(std::string portName, SerialSettings settings);
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Settings the driver refuses leave the port's previous settings in force; only a port
    // that cannot be opened, is not a terminal, or is held by another opener fails.
    bool open() override;
    bool close() override;
    bool isOpen() const override { return fd_.load(std::memory_order_relaxed) >= 0; }
    int bytesWaiting() override;
    int read(uint8_t* buffer, int max) override;
    // Gives up after kWriteTimeoutMs; false then, or on an error.
    bool write(const uint8_t* data, int size) override;
    // Flushes the driver's input queue and reads away what is still there. Less than a
    // character's time after a read took everything waiting there is nothing to throw away,
    // and asking the terminal then would wait for its driver to finish handing over the reply
    // just read; no system call then.
    int discardInput() override;
    bool emptiedJustNow() const override;
    bool waitForInput(Clock& clock, int64_t deadline, WakeSignal& wake) override;
    bool lost() const override { return lost_.load(std::memory_order_relaxed); }
    std::string openAdvice() const override;
    // Tried on the line: the speed is set, read back and the line's termios put back. A
    // driver that cannot reach a speed keeps or rounds it, and so it reads back differently.
    bool takesBaudRate(uint32_t baud) override;
    // Opening is quick, so `stop` is not consulted.
    ReconnectOutcome reconnect(const StopRequested& stop) override;

    const std::string& portName() const { return portName_; }
    const SerialSettings& settings() const { return settings_; }
    int fileDescriptor() const { return fd_.load(std::memory_order_relaxed); }

    static constexpr int kWriteTimeoutMs = 250;

private:
    void noteError(int error);
    void release(bool restore);

    using SteadyTime = std::chrono::steady_clock::time_point;

    std::string portName_;
    SerialSettings settings_;
    std::atomic<int> fd_{-1};
    std::atomic<bool> lost_{false};
    std::atomic<int> openError_{0};  // errno of the last open() that failed, else 0
    termios saved_{};
    // When a read last found nothing more waiting; cleared by a write, whose answer is to come.
    SteadyTime emptiedAt_{};
    std::chrono::nanoseconds characterTime_{};
};

// Whether a port can be set to this speed: one of the termios speeds.
bool IsSerialBaudRate(uint32_t baud);

// The in-use test: opens the port exactly as SerialPort::open does and closes it at once.
bool TryPort(const std::string& name);

// What to tell the user about a port whose open failed with `error`: what to do when it was
// refused for lack of rights, else "".
std::string SerialOpenAdvice(int error);

// The termios of `settings` on top of `base`: raw binary, receiver on, modem lines ignored,
// no flow control. False, leaving `out` untouched, when a setting has no termios form
// (a baud rate without a termios speed, data bits outside 5..8, an unknown code).
// One and a half stop bits map to CSTOPB, which UARTs send as 1.5 stop bits with 5 data bits
// and as 2 otherwise, so a receiver set to 1.5 always gets at least what it expects.
bool termiosFromSettings(const SerialSettings& settings, const termios& base, termios& out);

}  // namespace tessarin
