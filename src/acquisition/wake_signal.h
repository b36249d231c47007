#pragma once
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
            raised_ = true;
        }
        cv_.notify_all();
    }
    void clear() {
        std::lock_guard lock(mutex_);
        raised_ = false;
    }
    bool raised() const {
        std::lock_guard lock(mutex_);
        return raised_;
    }
    // Waits `duration` in real time; false when raised before or during the wait.
    template <typename Rep, typename Period>
    bool waitFor(std::chrono::duration<Rep, Period> duration) {
        std::unique_lock lock(mutex_);
        return !cv_.wait_for(lock, duration, [&] { return raised_; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool raised_ = false;
};

}  // namespace tessarin
