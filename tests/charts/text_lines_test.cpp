/*
 * Checks that countLines agrees with a plain count of line ends, and that splitAtLines cuts a text
 * only behind a line end, so that pieces can be counted separately and summed. The random texts
 * use fixed seeds, so a failure can be repeated.
 */
#include "charts/text_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace tessarin {
namespace {

TEST(TextLines, CountsTheLastLineWithoutItsEnd) {
    const std::pair<const char*, size_t> cases[] = {{"", 0},     {"a", 1},    {"a\n", 1},
                                                    {"a\nb", 2}, {"\n\n", 2}, {"a\r\nb\r\n", 2}};
    for (const auto& [text, lines] : cases) EXPECT_EQ(countLines(text), lines) << text;

    // Long enough for the counters that work sixteen bytes at a time.
    std::mt19937 rng(5);
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "ab\n"[rng() % 3];
    // Leaves the last line without its end, hence the + 1 below.
    text += 'x';
    EXPECT_EQ(countLines(text), size_t(std::count(text.begin(), text.end(), '\n')) + 1);
}

TEST(TextLines, PiecesEndAtLineEndsAndCoverTheText) {
    std::mt19937 rng(9);
    std::string text;
    for (int i = 0; i < 3000; ++i) text += std::string(rng() % 40, 'x') + "\n";
    text += "tail";
    for (size_t pieceBytes : {1u, 10u, 1000u, 1u << 20}) {
        const auto pieces = splitAtLines(text, pieceBytes);
        std::string joined;
        size_t lines = 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            // The last piece is exempt: it takes what remains and ends in "tail". With 1 << 20
            // bytes the whole text, at most 120004 bytes, is that piece.
            if (i + 1 < pieces.size()) {
                EXPECT_EQ(pieces[i].back(), '\n');
                EXPECT_GE(pieces[i].size(), pieceBytes);
            }
            joined += pieces[i];
            lines += countLines(pieces[i]);
        }
        EXPECT_EQ(joined, text);
        EXPECT_EQ(lines, countLines(text));
    }
    EXPECT_TRUE(splitAtLines("", 10).empty());
}

}  // namespace
}  // namespace tessarin
