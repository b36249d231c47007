#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "acquisition/acquisition_views.h"

namespace tessarin {

struct Delivery {
    enum Kind { kSample, kValue, kMessage } kind;
    int deviceIndex = 0;
    int slotIndex = 0;
    double sampleTime = 0;
    std::string name;  // channel name (kValue)
    std::string text;  // value text or message
};

// Hands everything the polling threads show to the user-interface thread in delivery order:
// producers append under a lock, the consumer swaps the whole vector out.
class DeliveryQueue final : public AcquisitionViews {
public:
    void appendSample(int deviceIndex, int slotIndex, double sampleTime,
                      const std::string& valueText) override;
    void setChannelValue(const std::string& channelName, const std::string& valueText) override;
    void setMessage(const std::string& text) override;
    void showSample(int deviceIndex, int slotIndex, double sampleTime,
                    const std::string& channelName, const std::string& valueText) override;

    std::vector<Delivery> takeAll();
    // Applies every queued item, in order, to `target`; returns how many.
    size_t drainTo(AcquisitionViews& target);

private:
    std::mutex mutex_;
    std::vector<Delivery> items_;
    std::vector<Delivery> spare_;
};

}  // namespace tessarin
