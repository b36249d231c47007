#pragma once
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "charts/series_info.h"

namespace tessarin {

// Per channel (device index, slot index): the chart windows that draw it, in order; the
// first entry is the channel's own window.
class ObserverLists {
public:
    using List = std::vector<TSeriesInfo>;

    // Starts the channel's list with its own entry (replacing any earlier list).
    void create(int deviceIndex, int slotIndex, const TSeriesInfo& own);
    // Appends an entry; a channel without a list gets one.
    void append(int deviceIndex, int slotIndex, const TSeriesInfo& entry);
    // Removes the channel's entries that point at the given window; returns how many.
    size_t removeEntriesFor(int deviceIndex, int slotIndex, int windowDevice, int windowSlot);
    // Drops the channel's list.
    void remove(int deviceIndex, int slotIndex);

    // nullptr when the channel has no list.
    const List* find(int deviceIndex, int slotIndex) const;

private:
    std::unordered_map<int, List> lists_;
};

}  // namespace tessarin
