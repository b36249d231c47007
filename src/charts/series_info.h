#pragma once
#include <string>

namespace tessarin {

// One (channel, chart window) pair. In an observer list, name is the observed channel and
// the indices address the window that draws it; as a wizard item's data, all three are the
// channel's own.
struct TSeriesInfo {
    std::string name;
    int deviceIndex = -1;
    int slotIndex = -1;

    bool operator==(const TSeriesInfo&) const = default;
};

}  // namespace tessarin
