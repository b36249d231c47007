#pragma once
#include <cstdint>

namespace tessarin {

// Relative luminance of a colour 0x00BBGGRR: 0 for black to 1 for white, as the eye weighs
// sRGB light.
double relativeLuminance(uint32_t bgr);

// How far apart two colours are to the eye: 1 (the same) to 21 (black and white).
double contrastRatio(uint32_t a, uint32_t b);

// Of a and b, the one that stands out more from ground (a when they stand out alike).
uint32_t moreContrasting(uint32_t ground, uint32_t a, uint32_t b);

// Black or white, whichever text in colour stands out from more: the halo or backing that
// keeps a text of any colour readable on any ground.
uint32_t contrastingBacking(uint32_t colour);

// The colour our toolbar icons are drawn in, and the light one they take where a dark
// palette makes that stand out better.
inline constexpr uint32_t kIconInk = 0x6F4A2B;       // #2b4a6f
inline constexpr uint32_t kIconInkLight = 0xF0C89C;  // #9cc8f0

}  // namespace tessarin
