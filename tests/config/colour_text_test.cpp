/*
 * Checks the conversion between 32-bit colour numbers and their text in both directions. Writing
 * prefers a name and falls back to "$" with eight upper-case hex digits. Reading is more lenient:
 * it takes names in either case, hex after "$" and signed decimal, but no surrounding blanks or
 * trailing characters. The two directions are tied together by reading a list of names and writing
 * each result back. Refused text must leave the caller's colour as it was.
 */
#include "config/colour_text.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

TEST(ColourText, WritesNamesOrUpperCaseHex) {
    struct Case {
        uint32_t colour;
        const char* text;
    } cases[] = {
        {0x0000FF, "clRed"},         {0x000000, "clBlack"},     {0xFFFFFF, "clWhite"},
        {0x80000000, "clScrollBar"}, {0x8000000F, "clBtnFace"}, {0x80000018, "clInfoBk"},
        {0x1FFFFFFF, "clNone"},      {0x00123456, "$00123456"},  // blue 12, green 34, red 56
        {0x00ABCDEF, "$00ABCDEF"},   {0x80000019, "$80000019"},  // a system colour without a name
                                                                 // here
    };
    for (const auto& c : cases) EXPECT_EQ(colourToText(c.colour), c.text) << c.text;
}

TEST(ColourText, EveryNameReadsBackToItself) {
    // Two names sharing one number could not both pass, because the number is written back as a
    // single name. A new name therefore needs a number of its own.
    const char* names[] = {
        "clBlack",        "clMaroon",      "clGreen",         "clOlive",
        "clNavy",         "clPurple",      "clTeal",          "clGray",
        "clSilver",       "clRed",         "clLime",          "clYellow",
        "clBlue",         "clFuchsia",     "clAqua",          "clWhite",
        "clScrollBar",    "clBackground",  "clActiveCaption", "clInactiveCaption",
        "clMenu",         "clWindow",      "clWindowFrame",   "clMenuText",
        "clWindowText",   "clCaptionText", "clActiveBorder",  "clInactiveBorder",
        "clAppWorkSpace", "clHighlight",   "clHighlightText", "clBtnFace",
        "clBtnShadow",    "clGrayText",    "clBtnText",       "clInactiveCaptionText",
        "clBtnHighlight", "cl3DDkShadow",  "cl3DLight",       "clInfoText",
        "clInfoBk",       "clNone",
    };
    static_assert(std::size(names) == 42);
    for (const char* name : names) {
        // A start value that is none of the named colours, so a reader that returns true without
        // storing a result is caught at the comparison below.
        uint32_t colour = 0xDEADBEEF;
        ASSERT_TRUE(colourFromText(name, colour)) << name;
        EXPECT_EQ(colourToText(colour), name);
    }
}

TEST(ColourText, ReadsNamesAndNumbers) {
    // The low byte is red, so 255, $ff and clRed are the same colour. -1 wraps to 0xFFFFFFFF in 32
    // bits.
    struct Case {
        const char* text;
        uint32_t colour;
    } cases[] = {
        {"clRed", 0x0000FF},     {"$000000FF", 0x0000FF}, {"CLRED", 0x0000FF},
        {"255", 0x0000FF},       {"$ff", 0x0000FF},       {"clwindowtext", 0x80000008},
        {"$00123456", 0x123456}, {"-1", 0xFFFFFFFF},      {"$FFFFFFFF", 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        uint32_t colour = 0xDEADBEEF;
        EXPECT_TRUE(colourFromText(c.text, colour)) << c.text;
        EXPECT_EQ(colour, c.colour) << c.text;
    }
}

TEST(ColourText, RefusesAnythingElse) {
    // $123456789 has nine hex digits and 99999999999 exceeds 32 bits, so both are refused instead
    // of being cut short. A sign is taken once and only before decimal digits, which rules out +-5
    // and $-1.
    for (const char* text : {"", "red", "clReddish", "$", "$G0", "$123456789", "0x0000FF", " 255",
                             "255 ", "12a", "1.5", "99999999999", "+-5", "$-1"}) {
        uint32_t colour = 7;
        EXPECT_FALSE(colourFromText(text, colour)) << text;
        EXPECT_EQ(colour, 7u) << text;
    }
}

}  // namespace
}  // namespace tessarin
