#include "charts/text_contrast.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

TEST(TextContrast, LuminanceWeighsGreenMostAndBlueLeast) {
    EXPECT_DOUBLE_EQ(relativeLuminance(0x000000), 0);
    EXPECT_NEAR(relativeLuminance(0xFFFFFF), 1, 1e-12);
    EXPECT_NEAR(relativeLuminance(0x0000FF), 0.2126, 1e-12);  // red, 0x00BBGGRR
    EXPECT_NEAR(relativeLuminance(0x00FF00), 0.7152, 1e-12);
    EXPECT_NEAR(relativeLuminance(0xFF0000), 0.0722, 1e-12);
    EXPECT_NEAR(relativeLuminance(0x808080), 0.2159, 1e-4);  // mid grey is darker than half
    EXPECT_NEAR(contrastRatio(0x000000, 0xFFFFFF), 21, 1e-9);
    EXPECT_DOUBLE_EQ(contrastRatio(0x00FFFF, 0x123456), contrastRatio(0x123456, 0x00FFFF));
}

TEST(TextContrast, LightColoursGetADarkBackingAndDarkOnesALightOne) {
    const struct {
        const char* name;
        uint32_t colour;
        uint32_t backing;
    } cases[] = {
        {"yellow", 0x00FFFF, 0x000000},    {"light grey", 0xC0C0C0, 0x000000},
        {"white", 0xFFFFFF, 0x000000},     {"lime", 0x00FF00, 0x000000},
        {"aqua", 0xFFFF00, 0x000000},      {"orange", 0x00A5FF, 0x000000},
        {"red", 0x0000FF, 0x000000},       {"mid grey", 0x808080, 0x000000},
        {"dark grey", 0x404040, 0xFFFFFF}, {"blue", 0xFF0000, 0xFFFFFF},
        {"navy", 0x800000, 0xFFFFFF},      {"green", 0x008000, 0xFFFFFF},
        {"maroon", 0x000080, 0xFFFFFF},    {"purple", 0x800080, 0xFFFFFF},
        {"black", 0x000000, 0xFFFFFF},     {"teal", 0x808000, 0xFFFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(contrastingBacking(c.colour), c.backing) << c.name;
}

// Toolbar icons keep their dark ink on light buttons and take the light one on dark buttons.
TEST(TextContrast, IconInkFollowsTheButtonColour) {
    const struct {
        const char* palette;
        uint32_t button;
        uint32_t ink;
    } cases[] = {
        {"light Fusion", 0xEFEFEF, kIconInk}, {"white", 0xFFFFFF, kIconInk},
        {"silver", 0xC0C0C0, kIconInk},       {"dark Fusion", 0x353535, kIconInkLight},
        {"black", 0x000000, kIconInkLight},   {"dark blue", 0x402010, kIconInkLight},
    };
    for (const auto& c : cases) {
        const uint32_t ink = moreContrasting(c.button, kIconInk, kIconInkLight);
        EXPECT_EQ(ink, c.ink) << c.palette;
        EXPECT_GE(contrastRatio(ink, c.button), 3) << c.palette;
    }
}

// Black and white bracket every colour: the better of the two is at least the square root
// of 21 away from it, enough for text.
TEST(TextContrast, EveryColourStandsOutFromItsBacking) {
    double worst = 21;
    for (uint32_t r = 0; r < 256; r += 5)
        for (uint32_t g = 0; g < 256; g += 5)
            for (uint32_t b = 0; b < 256; b += 5) {
                const uint32_t colour = r | g << 8 | b << 16;
                worst = std::min(worst, contrastRatio(colour, contrastingBacking(colour)));
            }
    EXPECT_GE(worst, 4.58);
    EXPECT_LT(worst, 4.7);  // and grey near the middle comes close to it
}

}  // namespace
}  // namespace tessarin
