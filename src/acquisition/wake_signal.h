#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>

namespace tessarin {

// Cuts a polling thread's waits short. raise() is a pause or the destructor: it holds until
// clear() and ends every wait. nudge() is a slot change: it ends the thread's idle wait once,
// so the thread looks at its slots again, and leaves every other wait alone.
// Backed by an eventfd, so a wait on a line's descriptor watches it in the same poll.
class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    void raise();
    void clear();
    void nudge();
    bool raised() const { return raised_.load(std::memory_order_acquire); }
    // Readable while a nudge or a raise is untaken.
    int fd() const { return fd_; }

    // Waits until `deadline`; false when raised before or during the wait. A nudge ends the
    // wait early only when `nudgeEnds`; otherwise it is kept for the next idle wait.
    bool waitUntil(std::chrono::steady_clock::time_point deadline, bool nudgeEnds = false);
    template <typename Rep, typename Period>
    bool waitFor(std::chrono::duration<Rep, Period> duration, bool nudgeEnds = false) {
        return waitUntil(
            std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(duration),
            nudgeEnds);
    }

    // Waits until `deadline` for `fd` to become readable (or hung up), watching the signal
    // beside it. `fd` < 0: the signal alone.
    enum class FdWait { kReadable, kHungUp, kDeadline, kRaised, kNudged };
    FdWait waitFd(int fd, std::chrono::steady_clock::time_point deadline, bool nudgeEnds);

    // The idle wait takes a nudge that came while the thread waited for something else.
    bool takeNudge() { return pendingNudge_.exchange(false, std::memory_order_acq_rel); }

private:
    void drain();
    int fd_ = -1;
    std::atomic<bool> raised_{false};
    std::atomic<bool> pendingNudge_{false};
};

}  // namespace tessarin
