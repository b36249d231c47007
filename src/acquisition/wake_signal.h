#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tessarin {

// Cuts a polling thread's waits short: raised by whoever wants the thread to stop waiting
// (a pause, the destructor), cleared by whoever lets it run again.
class WakeSignal {
public:
    void raise() {
        {
            std::lock_guard lock(mutex_);
            raised_.store(true, std::memory_order_release);
        }
        cv_.notify_all();
    }
    void clear() {
        std::lock_guard lock(mutex_);
        raised_.store(false, std::memory_order_release);
    }
    bool raised() const { return raised_.load(std::memory_order_acquire); }
    // Waits `duration` in real time; false when raised before or during the wait.
    template <typename Rep, typename Period>
    bool waitFor(std::chrono::duration<Rep, Period> duration) {
        std::unique_lock lock(mutex_);
        return !cv_.wait_for(lock, duration, [&] { return raised(); });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::atomic<bool> raised_{false};
};

}  // namespace tessarin
