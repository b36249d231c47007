/*
 * Derives a chart window's settings from a channel's colours and its stored value format index,
 * which arrives as text and is checked before it selects a table row.
 */
#include "charts/chart_settings.h"

#include <charconv>

namespace tessarin {

namespace {

struct ValueFormatRow {
    const char* format;
    double increment;
};

// Indices 5 and 6 keep the increment 1, as the program always had.
constexpr ValueFormatRow kValueFormats[] = {
    {"0", 1},           {"0.0", 0.1},   {"0.00", 0.01},  {"0.000", 0.001},
    {"0.0000", 0.0001}, {"0.00000", 1}, {"0.000000", 1},
};

// The whole text must be a number: "2x", " 2", an empty text and an overflowing one all give -1,
// which the caller's range check turns into row 0.
int parseIndex(const std::string& text) {
    int index = -1;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), index);
    if (ec != std::errc() || ptr != text.data() + text.size()) return -1;
    return index;
}

}  // namespace

ChartSettings ChartSettingsFor(const ChannelColours& colours, const std::string& valueFormatIndex) {
    ChartSettings s;
    s.background = colours.background;
    s.axisColour = colours.axis;
    s.gridColour = colours.grid;
    const int index = parseIndex(valueFormatIndex);
    const bool known = index >= 0 && index < int(std::size(kValueFormats));
    const ValueFormatRow& row = kValueFormats[known ? index : 0];
    s.leftAxisFormat = row.format;
    s.leftAxisIncrement = row.increment;
    // Only exact white switches to black; 0xFFFFFE still gets white.
    s.contrastColour = colours.background == kColourWhite ? kColourBlack : kColourWhite;
    return s;
}

}  // namespace tessarin
