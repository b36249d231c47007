#pragma once
#include <chrono>
#include <string>

namespace tessarin {

// What the headless logger tells systemd when it runs as a Type=notify service: ready, a
// status line, that its main loop is alive (the watchdog) and that it is writing its last
// records. Outside a service (no NOTIFY_SOCKET), or built without libsystemd, it says nothing.
class ServiceNotifier {
public:
    ServiceNotifier();
    // Whether this build can notify at all (built with libsystemd).
    static bool builtIn();

    void ready(const std::string& status);
    // From every pass of the main loop: WATCHDOG=1 at half the watchdog interval, and the
    // status line when it changed, at most once a second. A changed status waits for the
    // next pass that comes anyway: the loop is not woken for it.
    void tick(const std::string& status);
    // When the next WATCHDOG=1 is due: the latest moment the main loop must pass by.
    // time_point::max() without a watchdog.
    std::chrono::steady_clock::time_point nextPing() const;
    void stopping(const std::string& status);

private:
    using Clock = std::chrono::steady_clock;
    std::chrono::microseconds watchdogInterval_{0};  // zero: no watchdog asked for
    Clock::time_point lastPing_;
    Clock::time_point lastStatus_;
    std::string status_;
};

}  // namespace tessarin
