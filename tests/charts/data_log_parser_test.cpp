#include "charts/data_log_parser.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace tessarin {
namespace {

constexpr uint64_t kTen10 = 10'000'000'000ULL;

std::string withSeparator(std::string text, char separator) {
    for (char& c : text)
        if (c == '.') c = separator;
    return text;
}

// Bit-exact equality with strtod of the '.' form, for both separators.
void expectAsStrtod(const std::string& dotted, bool time) {
    const double expected = std::strtod(dotted.c_str(), nullptr);
    for (char separator : {'.', ','}) {
        const std::string text = withSeparator(dotted, separator);
        double got = -1;
        const bool ok =
            time ? parseLogTime(text, separator, got) : parseLogValue(text, separator, got);
        ASSERT_TRUE(ok) << text;
        ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
            << text << ": " << got << " != " << expected;
    }
}

TEST(DataLogParser, TimePictureEqualsStrtod) {
    std::mt19937_64 rng(20240611);
    char text[64];
    // The written picture: five integer digits, ten decimals, over the whole range.
    std::uniform_int_distribution<uint64_t> any(0, 99999'9999999999ULL);
    for (int i = 0; i < 200000; ++i) {
        const uint64_t n = any(rng);
        std::snprintf(text, sizeof text, "%05" PRIu64 ".%010" PRIu64, n / kTen10, n % kTen10);
        expectAsStrtod(text, true);
    }
    // Longer integer parts, also past the exact-integer range, and fractions near ties.
    std::uniform_int_distribution<uint64_t> integer(0, 99999999);
    for (int i = 0; i < 50000; ++i) {
        std::snprintf(text, sizeof text, "%" PRIu64 ".%010" PRIu64, integer(rng),
                      any(rng) % kTen10);
        expectAsStrtod(text, true);
    }
    for (const char* edge :
         {"00000.0000000000", "99999.9999999999", "45000.5000000000", "900719.9254740992",
          "900719.9254740993", "1.5", "-3.2500000000", "12.34567890123", "41310.5"})
        expectAsStrtod(edge, true);
}

TEST(DataLogParser, ValuesEqualStrtod) {
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> value(-1e7, 1e7);
    char text[64];
    for (int i = 0; i < 100000; ++i) {
        const double v = value(rng);
        std::snprintf(text, sizeof text, "%.*f", i % 7, v);  // the seven value formats
        expectAsStrtod(text, false);
        std::snprintf(text, sizeof text, "%.17g", v);
        expectAsStrtod(text, false);
    }
}

TEST(DataLogParser, RefusesTextsThatAreNoNumbers) {
    for (const char* text :
         {"", "-", "abc", "1.2.3", "nan", "inf", "1e999", " 1", "1 ", "+1", "1,5", "0x10", "12;"}) {
        double v = 0;
        EXPECT_FALSE(parseLogValue(text, '.', v)) << text;
        EXPECT_FALSE(parseLogTime(text, '.', v)) << text;
    }
    double v;
    EXPECT_FALSE(parseLogValue("12.5", ',', v));  // '.' is not the user's separator then
    EXPECT_FALSE(parseLogTime("45000.5000000000", ',', v));
    EXPECT_FALSE(parseLogTime("45000,50000000x0", ',', v));
}

TEST(DataLogParser, SkipsHeaderAndLinesThatAreNoRecords) {
    const std::string text =
        "Temp\r\n1;1.0;1\r\n2\r\n"       // header lines, even when they look like records
        "1;41310.5000000000;12.34\r\n"   // a record
        "2;41310.6000000000\r\n"         // two fields
        "\r\n"                           // blank
        "3;x;1\r\n"                      // X no number
        "4;41310.7000000000;y\r\n"       // Y no number
        "5;41310.8000000000;-7;extra\n"  // extra field ignored, LF only
        ";41310.9;8";                    // empty record number, no line end
    ParsedDataLog parsed;
    parseDataLog(text, '.', parsed);
    ASSERT_EQ(parsed.x.size(), 3u);
    EXPECT_EQ(parsed.x[0], 41310.5);
    EXPECT_EQ(parsed.y[0], 12.34);
    EXPECT_EQ(parsed.x[1], 41310.8);
    EXPECT_EQ(parsed.y[1], -7);
    EXPECT_EQ(parsed.x[2], 41310.9);
    EXPECT_EQ(parsed.y[2], 8);
    EXPECT_EQ(parsed.skippedLines, 4u);

    parseDataLog("only\r\ntwo lines\r\n", '.', parsed);
    EXPECT_TRUE(parsed.x.empty());
}

TEST(DataLogParser, CommaSeparatorFile) {
    ParsedDataLog parsed;
    parseDataLog("T\r\nt\r\n2\r\n1;41310,2500000000;-12,5\r\n2;41310,5000000000;3\r\n", ',',
                 parsed);
    ASSERT_EQ(parsed.x.size(), 2u);
    EXPECT_EQ(parsed.x[0], 41310.25);
    EXPECT_EQ(parsed.y[0], -12.5);
    EXPECT_EQ(parsed.y[1], 3);
}

}  // namespace
}  // namespace tessarin
