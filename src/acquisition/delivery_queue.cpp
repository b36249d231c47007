#include "acquisition/delivery_queue.h"

namespace tessarin {

void DeliveryQueue::appendSample(int deviceIndex, int slotIndex, double sampleTime,
                                 const std::string& valueText) {
    std::lock_guard lock(mutex_);
    items_.emplace_back(Delivery::kSample, deviceIndex, slotIndex, sampleTime, std::string(),
                        valueText);
}

void DeliveryQueue::setChannelValue(const std::string& channelName, const std::string& valueText) {
    std::lock_guard lock(mutex_);
    items_.emplace_back(Delivery::kValue, 0, 0, 0.0, channelName, valueText);
}

void DeliveryQueue::setMessage(const std::string& text) {
    std::lock_guard lock(mutex_);
    items_.emplace_back(Delivery::kMessage, 0, 0, 0.0, std::string(), text);
}

void DeliveryQueue::showSample(int deviceIndex, int slotIndex, double sampleTime,
                               const std::string& channelName, const std::string& valueText) {
    std::lock_guard lock(mutex_);
    items_.emplace_back(Delivery::kSample, deviceIndex, slotIndex, sampleTime, std::string(),
                        valueText);
    items_.emplace_back(Delivery::kValue, 0, 0, 0.0, channelName, valueText);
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
        spare_.swap(items_);  // reuse the consumer's buffer to avoid reallocating each drain
    }
    for (const Delivery& d : spare_) {
        switch (d.kind) {
            case Delivery::kSample: target.appendSample(d.deviceIndex, d.slotIndex, d.sampleTime, d.text); break;
            case Delivery::kValue: target.setChannelValue(d.name, d.text); break;
            case Delivery::kMessage: target.setMessage(d.text); break;
        }
    }
    const size_t n = spare_.size();
    spare_.clear();
    return n;
}

}  // namespace tessarin
