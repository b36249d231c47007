/*
 * Brings the channel files and the store's observer lists in line with the check marks, one item
 * at a time. Whether a channel is already listed is decided by its file alone, so a repeated save
 * adds no second entry.
 */
#include "charts/observer_selection.h"

#include <algorithm>

namespace tessarin {

void SeriesSaveClick(const TSeriesInfo& current, const std::vector<ObserverItem>& items,
                     SeriesListFiles& files, SeriesStore& store) {
    const int d = current.deviceIndex;
    const int s = current.slotIndex;
    if (d == -1 || s == -1) return;
    for (const ObserverItem& item : items) {
        if (item.caption == current.name) continue;  // C always stays in its own window
        const TSeriesInfo& x = item.channel;
        std::vector<std::string> names = files.readSeries(x.name);
        const bool listed = std::find(names.begin(), names.end(), current.name) != names.end();
        if (item.checked) {
            // X's series appears in C's window with X's next sample.
            if (listed) continue;
            names.push_back(current.name);
            store.observers().append(x.deviceIndex, x.slotIndex, TSeriesInfo{x.name, d, s});
            files.writeSeries(x.name, names);
            continue;
        }
        if (listed) {
            std::erase(names, current.name);
            files.writeSeries(x.name, names);
            // Without this, the next sample of X would create its series in C's window again.
            store.observers().removeEntriesFor(x.deviceIndex, x.slotIndex, d, s);
        }
        // Runs for unlisted channels too, and takes out one series of that title at most.
        store.removeFirstSeries(d, s, x.name);
    }
}

}  // namespace tessarin
