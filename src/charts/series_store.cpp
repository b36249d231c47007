/*
 * Holds the chart windows, the channel records and the observer lists, all addressed by device and
 * slot index. createChannelSeries fills all three for a channel; after that, appendSample looks up
 * the channel's name and colour, follows its observer list and adds the point in each window found
 * there. Each window owns its series, so a channel drawn in two windows has its points stored
 * twice.
 */
#include "charts/series_store.h"

#include <algorithm>

#include "charts/chart_settings.h"
#include "charts/data_log_parser.h"

namespace tessarin {

// Titles need not be unique; the first match in drawing order is returned.
ChartSeries* ChartWindow::findSeries(const std::string& title) const {
    for (const auto& s : series)
        if (s->title() == title) return s.get();
    return nullptr;
}

// The series lives on the heap, so the reference stays good while the vector grows, until that
// series is removed.
ChartSeries& ChartWindow::addSeries(const std::string& title, uint32_t colour) {
    series.push_back(std::make_unique<ChartSeries>(title, colour));
    return *series.back();
}

bool ChartWindow::removeFirstSeries(const std::string& title) {
    auto it = std::find_if(series.begin(), series.end(),
                           [&](const auto& s) { return s->title() == title; });
    if (it == series.end()) return false;
    series.erase(it);
    return true;
}

size_t ChartWindow::removeSeries(const std::string& title) {
    return std::erase_if(series, [&](const auto& s) { return s->title() == title; });
}

bool SeriesStore::createChannelSeries(int deviceIndex, int slotIndex, const std::string& name,
                                      uint32_t colour, bool fromWizard) {
    if (!validChartAddress(deviceIndex, slotIndex)) return false;
    const int key = chartAddressKey(deviceIndex, slotIndex);
    // An earlier window at this address loses all its series here, those of other channels
    // included, so pointers to them must not be kept.
    ChartWindow& w = windows_[key] = ChartWindow{};
    w.addSeries(name, colour);
    w.bottomAxisFormat = fromWizard ? kBottomAxisFormatFull : kBottomAxisFormatStartup;
    channels_[key] = ChannelRecord{name, colour};
    // The channel's first observer entry is its own window; without it appendSample would not draw
    // the channel there.
    observers_.create(deviceIndex, slotIndex, TSeriesInfo{name, deviceIndex, slotIndex});
    return true;
}

void SeriesStore::setChannelColour(int deviceIndex, int slotIndex, uint32_t colour) {
    if (!validChartAddress(deviceIndex, slotIndex)) return;
    auto it = channels_.find(chartAddressKey(deviceIndex, slotIndex));
    if (it == channels_.end()) return;
    // The record's colour goes with each later sample, in all windows, while the series colour
    // below changes in the channel's own window only.
    it->second.colour = colour;
    if (ChartWindow* w = window(deviceIndex, slotIndex); w && !w->series.empty())
        w->series.front()->setColour(colour);
}

// The channel record and observer list stay, so samples still reach the other windows that draw
// the channel.
void SeriesStore::destroyWindow(int deviceIndex, int slotIndex) {
    if (validChartAddress(deviceIndex, slotIndex))
        windows_.erase(chartAddressKey(deviceIndex, slotIndex));
}

// Entries that other channels hold for this window remain in their lists; appendSample passes over
// them while no window exists.
void SeriesStore::removeChannel(int deviceIndex, int slotIndex) {
    destroyWindow(deviceIndex, slotIndex);
    if (validChartAddress(deviceIndex, slotIndex))
        channels_.erase(chartAddressKey(deviceIndex, slotIndex));
    observers_.remove(deviceIndex, slotIndex);
}

ChartWindow* SeriesStore::window(int deviceIndex, int slotIndex) {
    if (!validChartAddress(deviceIndex, slotIndex)) return nullptr;
    auto it = windows_.find(chartAddressKey(deviceIndex, slotIndex));
    return it == windows_.end() ? nullptr : &it->second;
}

const ChartWindow* SeriesStore::window(int deviceIndex, int slotIndex) const {
    // Casting const away is only to share the lookup, which changes nothing.
    return const_cast<SeriesStore*>(this)->window(deviceIndex, slotIndex);
}

ChartSeries* SeriesStore::findSeries(int deviceIndex, int slotIndex,
                                     const std::string& title) const {
    const ChartWindow* w = window(deviceIndex, slotIndex);
    return w ? w->findSeries(title) : nullptr;
}

bool SeriesStore::removeFirstSeries(int deviceIndex, int slotIndex, const std::string& title) {
    ChartWindow* w = window(deviceIndex, slotIndex);
    return w && w->removeFirstSeries(title);
}

size_t SeriesStore::removeSeries(int deviceIndex, int slotIndex, const std::string& title) {
    ChartWindow* w = window(deviceIndex, slotIndex);
    return w ? w->removeSeries(title) : 0;
}

bool SeriesStore::appendSample(int deviceIndex, int slotIndex, double sampleTime,
                               const std::string& valueText) {
    if (!validChartAddress(deviceIndex, slotIndex)) return false;
    auto it = channels_.find(chartAddressKey(deviceIndex, slotIndex));
    const ObserverLists::List* entries = observers_.find(deviceIndex, slotIndex);
    // Left unset here, and read only once parseLogValue has returned true.
    double y;
    if (it == channels_.end() || !entries || !parseLogValue(valueText, decimalSeparator_, y))
        return false;
    const ChannelRecord& channel = it->second;
    for (const TSeriesInfo& e : *entries) {
        ChartWindow* w = window(e.deviceIndex, e.slotIndex);
        if (!w) continue;
        bool found = false;
        // Every series with the channel's name gets the point, so the loop does not stop at the
        // first match.
        for (const auto& s : w->series) {
            if (s->title() != channel.name) continue;
            s->append(sampleTime, y, channel.colour);
            found = true;
        }
        // A new series is added only after the loop, as push_back could invalidate its iterators.
        // This is how a newly observed channel appears with its next sample, and how a removed
        // series returns while its entry remains.
        if (!found)
            w->addSeries(channel.name, channel.colour).append(sampleTime, y, channel.colour);
    }
    // True means the sample was accepted, even if none of the listed windows exists.
    return true;
}

size_t SeriesStore::pointCount() const {
    size_t n = 0;
    for (const auto& [key, w] : windows_)
        for (const auto& s : w.series) n += s->size();
    return n;
}

// Counts what the series report for themselves; the maps, records and observer lists are left out.
size_t SeriesStore::allocatedPointBytes() const {
    size_t n = 0;
    for (const auto& [key, w] : windows_)
        for (const auto& s : w.series) n += s->allocatedBytes();
    return n;
}

}  // namespace tessarin
