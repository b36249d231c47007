/*
 * Lets other threads end a wait through an eventfd that is polled beside the line's descriptor.
 * The eventfd only wakes the waiter; raised_ tells a raise from a nudge. waitFd() does the waiting
 * for the other wait methods and stores a nudge it may not act on in pendingNudge_ for a later
 * idle wait.
 */
#include "acquisition/wake_signal.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace tessarin {

namespace {

timespec remaining(std::chrono::steady_clock::time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    // A deadline already past gives zero, as ppoll rejects a negative time. 1.5 s left becomes {1,
    // 500000000}.
    const int64_t ns =
        std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
    return timespec{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
}

}  // namespace

WakeSignal::WakeSignal() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (fd_ < 0) std::abort();  // no thread could ever be paused
}

WakeSignal::~WakeSignal() {
    ::close(fd_);
}

void WakeSignal::raise() {
    // The flag goes first, so a waiter woken by the write finds it set.
    raised_.store(true, std::memory_order_release);
    const uint64_t one = 1;
    (void)!::write(fd_, &one, sizeof one);
}

void WakeSignal::nudge() {
    const uint64_t one = 1;
    (void)!::write(fd_, &one, sizeof one);
}

void WakeSignal::clear() {
    raised_.store(false, std::memory_order_release);
    drain();
}

void WakeSignal::drain() {
    // One read resets the counter, so several raises and nudges collapse into one wake-up.
    uint64_t value;
    (void)!::read(fd_, &value, sizeof value);
}

WakeSignal::FdWait WakeSignal::waitFd(int fd, std::chrono::steady_clock::time_point deadline,
                                      bool nudgeEnds) {
    if (nudgeEnds && takeNudge()) return FdWait::kNudged;
    for (;;) {
        if (raised()) return FdWait::kRaised;
        pollfd p[2] = {{fd_, POLLIN, 0}, {fd, POLLIN, 0}};
        const timespec left = remaining(deadline);
        const int ready = ::ppoll(p, fd >= 0 ? 2 : 1, &left, nullptr);
        if (ready < 0 && errno != EINTR) return FdWait::kDeadline;
        // A raise that lands right at the time-out still wins.
        if (ready == 0) return raised() ? FdWait::kRaised : FdWait::kDeadline;
        if (p[0].revents & POLLIN) {
            drain();
            if (raised()) return FdWait::kRaised;
            if (nudgeEnds) return FdWait::kNudged;
            // Already drained from the eventfd, so without this flag the nudge would be lost.
            pendingNudge_.store(true, std::memory_order_release);
        }
        if (fd >= 0 && p[1].revents) {
            if (p[1].revents & POLLIN) return FdWait::kReadable;
            return FdWait::kHungUp;
        }
        // Reached after an interrupted poll or a kept nudge; the loop then waits only for the time
        // left.
        if (std::chrono::steady_clock::now() >= deadline) return FdWait::kDeadline;
    }
}

bool WakeSignal::waitUntil(std::chrono::steady_clock::time_point deadline, bool nudgeEnds) {
    return waitFd(-1, deadline, nudgeEnds) != FdWait::kRaised;
}

}  // namespace tessarin
