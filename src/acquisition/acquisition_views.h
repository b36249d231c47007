#pragma once
#include <string>

namespace tessarin {

// What the polling threads show: chart points, the channel list's "Value" cell and the
// message panel. Implementations are called on the polling thread; the application's one
// queues every call for the user-interface thread in delivery order.
class AcquisitionViews {
public:
    virtual ~AcquisitionViews() = default;
    virtual void appendSample(int deviceIndex, int slotIndex, double sampleTime,
                              const std::string& valueText) = 0;
    virtual void setChannelValue(const std::string& channelName, const std::string& valueText) = 0;
    virtual void setMessage(const std::string& text) = 0;
    // A good sample: its chart point, then its "Value" cell. A queue takes both at once.
    virtual void showSample(int deviceIndex, int slotIndex, double sampleTime,
                            const std::string& channelName, const std::string& valueText) {
        appendSample(deviceIndex, slotIndex, sampleTime, valueText);
        setChannelValue(channelName, valueText);
    }
};

class NullViews final : public AcquisitionViews {
public:
    void appendSample(int, int, double, const std::string&) override {}
    void setChannelValue(const std::string&, const std::string&) override {}
    void setMessage(const std::string&) override {}
};

}  // namespace tessarin
