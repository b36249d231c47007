#pragma once
#include <string>
#include <vector>

#include "charts/series_info.h"
#include "charts/series_store.h"

namespace tessarin {

// One item of the wizard's "Chart" page list: a started channel and its check mark.
struct ObserverItem {
    std::string caption;
    TSeriesInfo channel;
    bool checked = false;
};

// A channel's "Series" list in its channel file, by channel name. A missing file reads as
// an empty list; writing creates the file when needed.
class SeriesListFiles {
public:
    virtual ~SeriesListFiles() = default;
    virtual std::vector<std::string> readSeries(const std::string& channelName) = 0;
    virtual void writeSeries(const std::string& channelName,
                             const std::vector<std::string>& names) = 0;
};

// Applies the wizard's check marks for the current channel C: a checked channel X is added
// to the channels drawn in C's window (X's "Series" list and observer list), an unchecked
// one is taken out, and its series leaves C's window. Nothing happens while C has no
// device or slot index (-1).
void SeriesSaveClick(const TSeriesInfo& current, const std::vector<ObserverItem>& items,
                     SeriesListFiles& files, SeriesStore& store);

}  // namespace tessarin
