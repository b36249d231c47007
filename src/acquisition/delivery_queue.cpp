/*
 * Producers append under mutex_, and only an append that finds items_ empty nudges. The consumer
 * sleeps in waitForItems and then empties the queue with takeAll or drainTo. Items left in the
 * queue give no second notice, so a consumer that has taken one must drain before it sleeps again.
 */
#include "acquisition/delivery_queue.h"

#include <algorithm>

namespace tessarin {

// The notice goes out of the lock: a producer never holds up the others with a system call.
void DeliveryQueue::push(Delivery&& item) {
    // Read under the lock but used after it: a drain may come in between, so a wake can find the
    // queue empty.
    bool first;
    {
        std::lock_guard lock(mutex_);
        first = items_.empty();
        items_.push_back(std::move(item));
    }
    if (first) notice_.nudge();
}

void DeliveryQueue::appendSample(int deviceIndex, int slotIndex, double sampleTime,
                                 const std::string& valueText) {
    push(Delivery{Delivery::kSample, deviceIndex, slotIndex, sampleTime, {}, valueText});
}

void DeliveryQueue::setChannelValue(const std::string& channelName, const std::string& valueText) {
    push(Delivery{Delivery::kValue, 0, 0, 0, channelName, valueText});
}

void DeliveryQueue::setMessage(const std::string& text) {
    push(Delivery{Delivery::kMessage, 0, 0, 0, {}, text});
}

void DeliveryQueue::showSample(int deviceIndex, int slotIndex, double sampleTime,
                               const std::string& channelName, const std::string& valueText) {
    bool first;
    {
        // One lock for both items keeps other producers' items and a drain from coming between the
        // sample and its channel value.
        std::lock_guard lock(mutex_);
        first = items_.empty();
        items_.push_back(
            Delivery{Delivery::kSample, deviceIndex, slotIndex, sampleTime, {}, valueText});
        items_.push_back(Delivery{Delivery::kValue, 0, 0, 0, channelName, valueText});
    }
    if (first) notice_.nudge();
}

std::vector<Delivery> DeliveryQueue::takeAll() {
    std::vector<Delivery> out;
    std::lock_guard lock(mutex_);
    out.swap(items_);
    return out;
}

size_t DeliveryQueue::drainTo(AcquisitionViews& target) {
    {
        std::lock_guard lock(mutex_);
        // The last drain left spare_ cleared, so producers get an empty vector with its old
        // capacity. Since spare_ is then read without the lock, only one thread may drain at a
        // time.
        spare_.swap(items_);  // reuse the consumer's buffer to avoid reallocating each drain
    }
    for (const Delivery& d : spare_) {
        switch (d.kind) {
            case Delivery::kSample:
                target.appendSample(d.deviceIndex, d.slotIndex, d.sampleTime, d.text);
                break;
            case Delivery::kValue:
                target.setChannelValue(d.name, d.text);
                break;
            case Delivery::kMessage:
                target.setMessage(d.text);
                break;
        }
    }
    const size_t n = spare_.size();
    spare_.clear();
    return n;
}

bool DeliveryQueue::waitForItems(std::chrono::steady_clock::time_point deadline, int stopFd) {
    // A far deadline (none at all) is held to a day, which the kernel's wait surely takes.
    const auto now = std::chrono::steady_clock::now();
    // A deadline a week ahead becomes now plus 24 hours, so false can come before the caller's own
    // deadline.
    const auto latest = now + std::chrono::hours(24);
    return notice_.waitFd(stopFd, std::clamp(deadline, now, latest), true) ==
           WakeSignal::FdWait::kNudged;
}

}  // namespace tessarin
