#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "acquisition/acquisition_views.h"
#include "acquisition/device_str.h"
#include "acquisition/message_panel.h"

namespace tessarin {

// What a reply check works on: the thread's receive buffer (changed in place), the slot,
// the thread's error balance and the message panel.
struct ReplyContext {
    uint8_t* buffer;  // kReceiveBufferSize bytes
    DeviceStr_& slot;
    std::atomic<int32_t>& errorBalance;
    MessagePanel& panel;
    AcquisitionViews& views;
    // The error text this check produced, for the channel's error log: the panel is shared
    // by every device and may show another channel's text by the time the line is written.
    std::string errorText{};

    void showMessage(const std::string& text) {
        panel.set(text);
        views.setMessage(text);
    }
    // The channel name, " : " and the text.
    void showError(const std::string& text) {
        errorText = slot.channelName + " : " + text;
        showMessage(errorText);
    }
    void addFailure() { errorBalance.fetch_add(1, std::memory_order_relaxed); }
    // A good reply lowers the balance; a run of them clears the panel.
    void successStep() {
        if (errorBalance.fetch_sub(1, std::memory_order_relaxed) - 1 <= -2) {
            errorBalance.store(0, std::memory_order_relaxed);
            showMessage("");
        }
    }
};

}  // namespace tessarin
