/*
 * Reduces one wait to a bool: false only for a raise, true for readable bytes, a time-out or a
 * hang-up, so true does not promise that bytes are there.
 */
#include "acquisition/descriptor_wait.h"

namespace tessarin {

bool waitForDescriptor(int fd, Clock& clock, int64_t deadline, WakeSignal& wake,
                       std::atomic<bool>& lost) {
    switch (wake.waitFd(fd, steadyDeadline(clock, deadline), false)) {
        case WakeSignal::FdWait::kRaised:
            return false;
        case WakeSignal::FdWait::kHungUp:
            lost.store(true, std::memory_order_relaxed);
            return true;
        default:
            return true;
    }
}

}  // namespace tessarin
