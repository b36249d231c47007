/*
 * Judges how well two colours stand out from each other by turning their channels into linear
 * light, weighing these into one luminance per colour and comparing the luminances as a ratio.
 */
#include "charts/text_contrast.h"

#include <algorithm>
#include <cmath>

#include "charts/chart_settings.h"

namespace tessarin {

namespace {

double linear(uint32_t channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

double relativeLuminance(uint32_t bgr) {
    const uint32_t r = bgr & 0xFF, g = (bgr >> 8) & 0xFF, b = (bgr >> 16) & 0xFF;
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

double contrastRatio(uint32_t a, uint32_t b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // The lighter one goes on top, so the order of the arguments is free. White against black
    // gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

uint32_t moreContrasting(uint32_t ground, uint32_t a, uint32_t b) {
    return contrastRatio(ground, a) >= contrastRatio(ground, b) ? a : b;
}

uint32_t contrastingBacking(uint32_t colour) {
    return moreContrasting(colour, kColourBlack, kColourWhite);
}

}  // namespace tessarin
