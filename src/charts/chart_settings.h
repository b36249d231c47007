#pragma once
#include <cstdint>
#include <string>

namespace tessarin {

// Bottom-axis date-time formats: the short one of a window made at start-up, the two-line
// one after a start from the wizard or once stored data was loaded.
inline constexpr const char* kBottomAxisFormatStartup = "hh:mm:ss";
inline constexpr const char* kBottomAxisFormatFull = "hh:mm:ss:zzz\rdd.mm.yyyy";

inline constexpr uint32_t kColourBlack = 0x000000;
inline constexpr uint32_t kColourWhite = 0xFFFFFF;

// A channel's colours, 0x00BBGGRR.
struct ChannelColours {
    uint32_t channel = 0;
    uint32_t background = 0;
    uint32_t grid = 0;
    uint32_t axis = 0;
};

// What a channel's chart window shows from the channel's settings.
struct ChartSettings {
    uint32_t background = 0;
    uint32_t axisColour = 0;  // left and bottom axis lines
    uint32_t gridColour = 0;  // left and bottom grid lines
    std::string leftAxisFormat;
    double leftAxisIncrement = 1;
    uint32_t contrastColour = kColourWhite;  // zoom rectangle, left and bottom axis labels
};

// Label format and increment by value format index ("0" ... "6"). An index outside 0 to 6
// (also "-1", no format chosen, or text that is no number) shows whole numbers: "0" and 1,
// the picture value texts fall back to as well.
ChartSettings ChartSettingsFor(const ChannelColours& colours, const std::string& valueFormatIndex);

}  // namespace tessarin
