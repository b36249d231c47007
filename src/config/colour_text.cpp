/*
 * Turns colour values into text and back, using one table of names for both directions. Names are
 * tried first, then "$" with hex digits, then a decimal number. What colourToText writes,
 * colourFromText reads back as the same value.
 */
#include "config/colour_text.h"

#include <charconv>
#include <cstdio>

#include "config/ascii_case.h"
#include "config/whole_number.h"

namespace tessarin {
namespace {

struct NamedColour {
    const char* name;
    uint32_t value;
};

// The top bit keeps system colours apart from plain ones: clScrollBar is 0x80000000, while clBlack
// is 0.
constexpr uint32_t kSystem = 0x80000000;

constexpr NamedColour kColours[] = {
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    {"clScrollBar", kSystem | 0},
    {"clBackground", kSystem | 1},
    {"clActiveCaption", kSystem | 2},
    {"clInactiveCaption", kSystem | 3},
    {"clMenu", kSystem | 4},
    {"clWindow", kSystem | 5},
    {"clWindowFrame", kSystem | 6},
    {"clMenuText", kSystem | 7},
    {"clWindowText", kSystem | 8},
    {"clCaptionText", kSystem | 9},
    {"clActiveBorder", kSystem | 10},
    {"clInactiveBorder", kSystem | 11},
    {"clAppWorkSpace", kSystem | 12},
    {"clHighlight", kSystem | 13},
    {"clHighlightText", kSystem | 14},
    {"clBtnFace", kSystem | 15},
    {"clBtnShadow", kSystem | 16},
    {"clGrayText", kSystem | 17},
    {"clBtnText", kSystem | 18},
    {"clInactiveCaptionText", kSystem | 19},
    {"clBtnHighlight", kSystem | 20},
    {"cl3DDkShadow", kSystem | 21},
    {"cl3DLight", kSystem | 22},
    {"clInfoText", kSystem | 23},
    {"clInfoBk", kSystem | 24},
    {"clNone", 0x1FFFFFFF},
};

}  // namespace

// 0x0000FF gives "clRed"; 0x123456 has no name and gives "$00123456".
std::string colourToText(uint32_t colour) {
    for (const auto& c : kColours)
        if (c.value == colour) return c.name;
    char text[16];
    std::snprintf(text, sizeof text, "$%08X", unsigned(colour));
    return text;
}

// The output is assigned only on success, so a refused text leaves the caller's colour as it was.
bool colourFromText(const std::string& text, uint32_t& colour) {
    for (const auto& c : kColours) {
        if (equalsIgnoreCase(c.name, text)) {
            colour = c.value;
            return true;
        }
    }
    if (!text.empty() && text[0] == '$') {
        const char* first = text.data() + 1;
        const char* last = text.data() + text.size();
        // Eight hex digits fill 32 bits exactly, so a text that passes this test cannot overflow
        // the value.
        if (last - first < 1 || last - first > 8) return false;
        uint32_t value = 0;
        auto [end, ec] = std::from_chars(first, last, value, 16);
        // The end must be reached as well: "$12G" parses as 0x12 but stops at the G and is
        // refused.
        if (ec != std::errc() || end != last) return false;
        colour = value;
        return true;
    }
    int32_t number = 0;
    if (!parseWholeNumber(text, number)) return false;
    // The cast wraps modulo 2^32, so -2147483643 would become 0x80000005, which is clWindow.
    colour = uint32_t(number);
    return true;
}

}  // namespace tessarin
