/*
 * Builds systemd notifications and sends them through one helper that does nothing without
 * libsystemd. ready() sets the baseline, tick() compares the clock and the status with what was
 * sent last, and nextPing() tells the caller how long it may sleep.
 */
#include "app/service_notify.h"

#ifdef TESSARIN_HAVE_SYSTEMD
#include <systemd/sd-daemon.h>
#endif

namespace tessarin {

namespace {

void notify(const std::string& text) {
#ifdef TESSARIN_HAVE_SYSTEMD
    // The 0 keeps NOTIFY_SOCKET in the environment, so later calls still reach systemd.
    sd_notify(0, text.c_str());
#else
    (void)text;
#endif
}

}  // namespace

ServiceNotifier::ServiceNotifier() {
#ifdef TESSARIN_HAVE_SYSTEMD
    uint64_t usec = 0;
    // Positive only when systemd expects pings from this process; otherwise the interval stays
    // zero and no ping is sent.
    if (sd_watchdog_enabled(0, &usec) > 0) watchdogInterval_ = std::chrono::microseconds(usec);
#endif
    lastPing_ = lastStatus_ = Clock::now();
}

bool ServiceNotifier::builtIn() {
#ifdef TESSARIN_HAVE_SYSTEMD
    return true;
#else
    return false;
#endif
}

void ServiceNotifier::ready(const std::string& status) {
    status_ = status;
    lastPing_ = lastStatus_ = Clock::now();
    notify("READY=1\nSTATUS=" + status);
}

void ServiceNotifier::tick(const std::string& status) {
    const auto now = Clock::now();
    std::string message;
    // With an interval of 10 s a ping is due after 5 s, which leaves slack for a late pass.
    if (watchdogInterval_.count() > 0 && now - lastPing_ >= watchdogInterval_ / 2) {
        lastPing_ = now;
        message = "WATCHDOG=1";
    }
    if (status != status_ && now - lastStatus_ >= std::chrono::seconds(1)) {
        status_ = status;
        lastStatus_ = now;
        message += (message.empty() ? "STATUS=" : "\nSTATUS=") + status;
    }
    if (!message.empty()) notify(message);
}

ServiceNotifier::Clock::time_point ServiceNotifier::nextPing() const {
    if (watchdogInterval_.count() <= 0) return Clock::time_point::max();
    return lastPing_ + watchdogInterval_ / 2;
}

void ServiceNotifier::stopping(const std::string& status) {
    notify("STOPPING=1\nSTATUS=" + status);
}

}  // namespace tessarin
