#pragma once
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "acquisition/acquisition_views.h"
#include "acquisition/wake_signal.h"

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
// producers append under a lock, the consumer swaps the whole vector out. An item that lands
// in an empty queue gives notice, so a consumer sleeps until there is work instead of
// looking on a fixed period, and wakes once per drain however many items come.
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

    // Sleeps until the notice of an item, `deadline`, or `stopFd` (when >= 0) turns readable;
    // true for a notice. Takes the notice, so the next sleep lasts until the next item, and
    // leaves `stopFd` unread. A past deadline only takes a notice already given.
    bool waitForItems(std::chrono::steady_clock::time_point deadline, int stopFd = -1);
    // Readable while a notice is untaken, for an event loop that watches descriptors; the
    // loop takes it with waitForItems({}).
    int noticeFd() const { return notice_.fd(); }

private:
    void push(Delivery&& item);

    WakeSignal notice_;
    std::mutex mutex_;
    std::vector<Delivery> items_;
    std::vector<Delivery> spare_;
};

}  // namespace tessarin
