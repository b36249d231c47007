#pragma once

namespace tessarin {

// The chart window table: one window per device index and slot index.
inline constexpr int kChartDeviceCount = 254;
inline constexpr int kChartSlotCount = 247;

inline bool validChartAddress(int deviceIndex, int slotIndex) {
    return deviceIndex >= 0 && deviceIndex < kChartDeviceCount && slotIndex >= 0 &&
           slotIndex < kChartSlotCount;
}

inline int chartAddressKey(int deviceIndex, int slotIndex) {
    return deviceIndex * kChartSlotCount + slotIndex;
}

}  // namespace tessarin
