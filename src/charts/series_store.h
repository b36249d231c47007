#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "charts/chart_series.h"
#include "charts/chart_window_table.h"
#include "charts/observer_lists.h"

namespace tessarin {

// The data of one chart window: its series in drawing order (the channel's own first) and
// the bottom-axis date-time format.
struct ChartWindow {
    std::vector<std::unique_ptr<ChartSeries>> series;
    std::string bottomAxisFormat;

    // First series whose title equals title exactly; nullptr when none.
    ChartSeries* findSeries(const std::string& title) const;
    ChartSeries& addSeries(const std::string& title, uint32_t colour);
    // Destroys the first series titled title; false when there is none.
    bool removeFirstSeries(const std::string& title);
    // Destroys every series titled title; returns how many.
    size_t removeSeries(const std::string& title);
};

// Chart data of every channel: the chart window table (sparse), each channel's name and
// colour, and the observer lists. Used on the user-interface thread only.
class SeriesStore {
public:
    explicit SeriesStore(char decimalSeparator = '.') : decimalSeparator_(decimalSeparator) {}

    char decimalSeparator() const { return decimalSeparator_; }

    // The channel's window with its own series (title name, colour colour) as first series,
    // and its observer list holding the own entry. A start from the wizard gives the window
    // the two-line bottom-axis format; a start-up one keeps the short format until stored
    // data is loaded. Replaces an earlier window of the same address. False for indices
    // outside the table.
    bool createChannelSeries(int deviceIndex, int slotIndex, const std::string& name,
                             uint32_t colour, bool fromWizard);
    // A restart: new points of the channel and its own series take colour.
    void setChannelColour(int deviceIndex, int slotIndex, uint32_t colour);
    void destroyWindow(int deviceIndex, int slotIndex);
    // Window, channel record and observer list of a removed channel.
    void removeChannel(int deviceIndex, int slotIndex);

    ChartWindow* window(int deviceIndex, int slotIndex);
    const ChartWindow* window(int deviceIndex, int slotIndex) const;
    ChartSeries* findSeries(int deviceIndex, int slotIndex, const std::string& title) const;
    bool removeFirstSeries(int deviceIndex, int slotIndex, const std::string& title);
    size_t removeSeries(int deviceIndex, int slotIndex, const std::string& title);

    // One point (time, value) in every series titled with the channel's name, in every
    // window of the channel's observer list; a window without one gets a new series. False
    // (nothing added) for an unknown channel or a value text that is not a number.
    bool appendSample(int deviceIndex, int slotIndex, double sampleTime,
                      const std::string& valueText);

    ObserverLists& observers() { return observers_; }
    const ObserverLists& observers() const { return observers_; }

    // Totals over every window, for memory figures.
    size_t pointCount() const;
    size_t allocatedPointBytes() const;

private:
    struct ChannelRecord {
        std::string name;
        uint32_t colour = 0;
    };

    char decimalSeparator_;
    std::unordered_map<int, ChartWindow> windows_;
    std::unordered_map<int, ChannelRecord> channels_;
    ObserverLists observers_;
};

}  // namespace tessarin
