/*
 * Keeps one list of entries per channel in a hash map, under a single int key made from the two
 * indices. Each method checks the address before it makes a key, so an invalid one changes nothing
 * and finds nothing.
 */
#include "charts/observer_lists.h"

#include "charts/chart_window_table.h"

namespace tessarin {

void ObserverLists::create(int deviceIndex, int slotIndex, const TSeriesInfo& own) {
    if (!validChartAddress(deviceIndex, slotIndex)) return;
    lists_[chartAddressKey(deviceIndex, slotIndex)] = List{own};
}

void ObserverLists::append(int deviceIndex, int slotIndex, const TSeriesInfo& entry) {
    if (!validChartAddress(deviceIndex, slotIndex)) return;
    lists_[chartAddressKey(deviceIndex, slotIndex)].push_back(entry);
}

size_t ObserverLists::removeEntriesFor(int deviceIndex, int slotIndex, int windowDevice,
                                       int windowSlot) {
    if (!validChartAddress(deviceIndex, slotIndex)) return 0;
    auto it = lists_.find(chartAddressKey(deviceIndex, slotIndex));
    if (it == lists_.end()) return 0;
    // The list stays in the map even when its last entry goes, so find then gives an empty list,
    // not nullptr.
    return std::erase_if(it->second, [&](const TSeriesInfo& e) {
        return e.deviceIndex == windowDevice && e.slotIndex == windowSlot;
    });
}

void ObserverLists::remove(int deviceIndex, int slotIndex) {
    if (!validChartAddress(deviceIndex, slotIndex)) return;
    lists_.erase(chartAddressKey(deviceIndex, slotIndex));
}

const ObserverLists::List* ObserverLists::find(int deviceIndex, int slotIndex) const {
    if (!validChartAddress(deviceIndex, slotIndex)) return nullptr;
    auto it = lists_.find(chartAddressKey(deviceIndex, slotIndex));
    // The pointer holds until the channel's list is erased; adding other channels does not move
    // it.
    return it == lists_.end() ? nullptr : &it->second;
}

}  // namespace tessarin
