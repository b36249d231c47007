#pragma once
#include <mutex>
#include <string>

namespace tessarin {

// The main window's message panel text. Polling threads set it and copy it into error-log
// lines, so it lives here behind a lock rather than in a control.
class MessagePanel {
public:
    void set(std::string text) {
        std::lock_guard lock(mutex_);
        text_ = std::move(text);
    }
    std::string get() const {
        std::lock_guard lock(mutex_);
        return text_;
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

}  // namespace tessarin
