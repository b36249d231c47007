/*
 * Checks how a chart's look is derived from a channel's colours and its value format index, which
 * arrives as text. The index decides the left axis's number format and increment, the background
 * decides the contrast colour, and the grid and axis colours are passed through.
 */
#include "charts/chart_settings.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

TEST(ChartSettings, LeftAxisFormatAndIncrementByValueFormatIndex) {
    struct Case {
        const char* index;
        const char* format;
        double increment;
    };
    // The increment follows the decimals only up to index 4; 5 and 6 keep their decimals but step
    // by 1. Numbers outside 0 to 6, empty text and trailing characters, as in 2x, fall back to
    // format 0 and increment 1.
    const Case cases[] = {
        {"0", "0", 1},           {"1", "0.0", 0.1},   {"2", "0.00", 0.01},  {"3", "0.000", 0.001},
        {"4", "0.0000", 0.0001}, {"5", "0.00000", 1}, {"6", "0.000000", 1}, {"-1", "0", 1},
        {"7", "0", 1},           {"", "0", 1},        {"2x", "0", 1},
    };
    for (const Case& c : cases) {
        const ChartSettings s = ChartSettingsFor({}, c.index);
        EXPECT_EQ(s.leftAxisFormat, c.format) << c.index;
        EXPECT_EQ(s.leftAxisIncrement, c.increment) << c.index;
    }
}

TEST(ChartSettings, ColoursAndContrastOnlyBlackOnExactWhite) {
    const ChannelColours colours{0x0000FF, 0xFFFFFF, 0x00FF00, 0x00FFFF};
    const ChartSettings white = ChartSettingsFor(colours, "2");
    EXPECT_EQ(white.background, 0xFFFFFFu);
    EXPECT_EQ(white.gridColour, 0x00FF00u);
    EXPECT_EQ(white.axisColour, 0x00FFFFu);
    EXPECT_EQ(white.contrastColour, kColourBlack);
    // One step below white in the lowest or highest byte already gives white contrast, so the test
    // is for equality, not brightness.
    for (uint32_t background : {0xFEFFFFu, 0xFFFFFEu, 0x000000u, 0x808080u})
        EXPECT_EQ(ChartSettingsFor({0, background, 0, 0}, "0").contrastColour, kColourWhite)
            << std::hex << background;
}

}  // namespace
}  // namespace tessarin
