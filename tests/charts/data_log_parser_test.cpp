/*
 * Checks the number and record parsing of data logs against slower, simpler readings of the same
 * text. The number tests run each text under both separators and want the very bits strtod gives.
 * For whole files, LineMaker builds random lines in the dotted form, swapSeparators makes their
 * comma twin, referenceParse reads either by the plain rules, and parseDataLog must give the same
 * points and skip count. The same text cut into pieces and read by parseRecords must add up to
 * that result too.
 */
#include "charts/data_log_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "charts/text_lines.h"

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
        // Bits rather than ==, since == takes -0 and 0 as equal and would hide a lost sign.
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
        // The division splits n into the two printed parts: 450005000000000 gives 45000 and
        // 5000000000, so the text is 45000.5000000000.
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
    // Without its point 900719.9254740992 is 2^53, and the next entry is 2^53 + 1, the first
    // integer a double cannot hold. 1.5, -3.2500000000 and 12.34567890123 leave the written
    // picture by length or sign.
    for (const char* edge :
         {"00000.0000000000", "99999.9999999999", "45000.5000000000", "900719.9254740992",
          "900719.9254740993", "1.5", "-3.2500000000", "12.34567890123", "41310.5"})
        expectAsStrtod(edge, true);
}

TEST(DataLogParser, ValuesAtTheLimitsOfTheFastFormEqualStrtod) {
    // Neighbours on both sides of a length: 15 and 16 digits, 7 and 8 decimals, with and without a
    // sign, plus 5. and .5, which have no digit on one side of the point.
    for (const char* edge :
         {"0", "-0", "-0.0", "007", "999999999999999", "-999999999999999", "9999999999999999",
          "9007199254740993", "12345678.1234567", "1234567.12345678", "0.1234567", "0.12345678",
          "-99999999.9999999", "5.", ".5", "-.5", "1e5", "2.5E-3", "123456789012345678901"})
        expectAsStrtod(edge, false);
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
    // strtod would find a number in several of these, such as the 1 of "1,5" or 16 in 0x10. The
    // parsers have to use the whole text in one narrow form, and 1e999 is refused because it
    // overflows.
    for (const char* text :
         {"", "-", "abc", "1.2.3", "nan", "inf", "1e999", " 1", "1 ", "+1", "1,5", "0x10", "12;"}) {
        double v = 0;
        EXPECT_FALSE(parseLogValue(text, '.', v)) << text;
        EXPECT_FALSE(parseLogTime(text, '.', v)) << text;
    }
    double v;
    EXPECT_FALSE(parseLogValue("12.5", ',', v));  // '.' is not the user's separator then
    EXPECT_FALSE(parseLogTime("45000.5000000000", ',', v));
    // The x sits among ten decimals behind five integer digits, so the text has the length and
    // comma of the written picture and only a look at the digits can refuse it.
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
    // Seven lines follow the header: 1, 5 and the last one give points, the other four count as
    // skipped. The header's own 1;1.0;1 is in neither count.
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

    // parsed still holds three points here; a text that ends inside the header must empty it.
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

// The rules written out plainly: lines at line feeds less one carriage return, fields at
// ';', numbers as strtod reads them in the from_chars form (no '+', no blanks, no hex).
struct Points {
    std::vector<double> x, y;
    size_t skipped = 0;
};

// -?(digits[.digits?] | .digits)([eE][+-]?digits)?
bool hasNumberForm(const std::string& s) {
    size_t i = 0;
    const auto digits = [&] {
        const size_t from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i - from;
    };
    if (i < s.size() && s[i] == '-') ++i;
    // Digits on both sides of the point are summed, so 5. and .5 pass while a lone point or minus
    // leaves the sum at 0 and fails.
    size_t mantissa = digits();
    if (i < s.size() && s[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == s.size();
}

// Refuses a point before the separator is replaced by one; the other way round 45000.5 would pass
// in a comma file. The form is checked ahead of strtod, which would stop quietly at trailing text.
// A value too large comes back infinite and is refused.
bool referenceNumber(std::string field, char separator, double& out) {
    if (separator != '.') {
        if (field.find('.') != std::string::npos) return false;
        std::replace(field.begin(), field.end(), separator, '.');
    }
    if (!hasNumberForm(field)) return false;
    out = std::strtod(field.c_str(), nullptr);
    return std::isfinite(out);
}

Points referenceParse(const std::string& text, char separator) {
    Points points;
    size_t at = 0;
    // A text without a third line feed sets at past its end, so the loop below finds no records.
    for (int header = 0; header < 3 && at <= text.size(); ++header) {
        const size_t nl = text.find('\n', at);
        at = nl == std::string::npos ? text.size() + 1 : nl + 1;
    }
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(at, nl - at);
        at = nl + 1;
        // Just one carriage return goes. With the ending CR CR LF the other stays in the last
        // field, so 1;45000.5;3 is skipped while 1;45000.5;3;x is kept.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields;
        for (size_t from = 0;;) {
            const size_t semicolon = line.find(';', from);
            fields.push_back(line.substr(from, semicolon - from));
            if (semicolon == std::string::npos) break;
            from = semicolon + 1;
        }
        double x, y;
        // fields[0] is not looked at, so an empty or odd record number still gives a point. Both
        // numbers must pass before either is stored, which keeps x and y the same length.
        if (fields.size() >= 3 && referenceNumber(fields[1], separator, x) &&
            referenceNumber(fields[2], separator, y)) {
            points.x.push_back(x);
            points.y.push_back(y);
        } else {
            ++points.skipped;
        }
    }
    return points;
}

// Record lines of every form the parser treats apart, written with '.': mostly the
// writer's own, then other time and value lengths, and lines that are no records.
class LineMaker {
public:
    explicit LineMaker(uint64_t seed) : rng_(seed) {}

    std::string line() {
        // Out of 100 on average: 3 blank lines, 2 with a record number alone, 3 with two fields, 4
        // with a further ';' after the value, and 88 with just the three fields.
        const int kind = pick(100);
        std::string text = record();
        if (kind < 3) return "";
        if (kind < 5) return text;
        text += ";" + time();
        if (kind < 8) return text;
        text += ";" + value();
        if (kind < 12) text += ";" + any({"", "x", "7;8", "1.5"});
        return text;
    }
    std::string lineEnd() { return any({"\r\n", "\r\n", "\r\n", "\r\n", "\n", "\r\r\n"}); }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    std::string any(std::initializer_list<const char*> choices) {
        return *(choices.begin() + pick(int(choices.size())));
    }
    std::string digits(int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += char('0' + pick(10));
        return text;
    }
    // By the plain rules the first field can hold anything but ';' and a line feed, so it may be
    // empty, long or have a carriage return inside.
    std::string record() {
        switch (pick(10)) {
            case 0:
                return "";
            case 1:
                return std::string(size_t(10 + pick(50)), 'r');  // ';' far into the line
            case 2:
                return "7\r" + digits(3);
            default:
                return std::to_string(1 + pick(99999999));
        }
    }
    std::string time() {
        // Eight in twelve take the written picture; the rest vary its lengths, use a value's form
        // or miss it narrowly.
        switch (pick(12)) {
            case 0:
                return digits(1 + pick(9)) + "." + digits(10);  // 9 digits pass 2^53
            case 1:
                return digits(5) + "." + digits(1 + pick(14));
            case 2:
                return value();
            case 3:
                return any({"", "x", "45000.500000000x", "+45000.5", " 45000.5", "45000,5",
                            "4500\xC3\xA9.5000000000", "45000.5000000000 "});
            default:
                return digits(5) + "." + digits(10);
        }
    }
    std::string value() {
        const std::string sign = pick(2) ? "-" : "";
        switch (pick(12)) {
            case 0:
                return sign + digits(1 + pick(17));
            case 1:
                return sign + digits(1 + pick(9)) + "." + digits(1 + pick(12));
            case 2:
                return sign + any({"1.5e3", "2E-4", ".5",  "5.",  "0",        "007",  "1e999",
                                   "1.2.3", "1..2", "",    "-",   "+1",       " 1",   "1 ",
                                   "0x10",  "inf",  "nan", "1,5", "\xC3\xA9", "12\r3"});
            default: {
                const int integer = 1 + pick(6);
                // At most eight digits in all: with six before the point, pick(2) + 1 gives one or
                // two after it. One value in four has no point.
                return sign + digits(integer) +
                       (pick(4) ? "." + digits(1 + pick(7 - integer + 1)) : "");
            }
        }
    }
    std::mt19937_64 rng_;
};

// Lines that end near the edges of the fast forms' reach.
const char* const kEdgeLines[] = {
    "rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr;45000.5000000000X12",  // one ';' at 47
    "777777777777777777777777777777;45000.5000000000;12",                   // second ';' at 47
    "7777777777777777777777777777777;45000.5000000000;12",                  // second ';' at 48
    "1;45000.5000000000;12345678",
    "1;45000.5000000000;-12345678",
    "1;45000.5000000000;123456789",
    "1;45000.5000000000;1.5;",
    "1;45000.5000000000;",
    "1;45000.5000000000;-",
    "1;45000.5000000000;-0",
    "1;45000.5000000000;12.",
    "1;45000.5000000000;.5",
    "1;45000.5000000000;.",
    "1;45000.5000000000;-.",
    "1;45000.5000000000;1.2.3",
    "1;45000.5000000000;-1234.567",
    "1;45000.500000000;1",
    "1;45000.50000000000;1",
    ";45000.5000000000;1",
};

// Swaps both ways, not only '.' to ',': the refused 1,5 becomes 1.5, which a comma file must
// refuse too.
std::string swapSeparators(std::string text) {
    for (char& c : text) c = c == '.' ? ',' : c == ',' ? '.' : c;
    return text;
}

void expectSamePoints(const Points& want, const double* xs, const double* ys, size_t n,
                      size_t skipped) {
    ASSERT_EQ(n, want.x.size());
    EXPECT_EQ(skipped, want.skipped);
    for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(std::memcmp(&xs[i], &want.x[i], sizeof(double)), 0) << i << ": " << xs[i];
        ASSERT_EQ(std::memcmp(&ys[i], &want.y[i], sizeof(double)), 0) << i << ": " << ys[i];
    }
}

TEST(DataLogParser, EveryLineFormGivesWhatTheRulesGive) {
    for (uint64_t seed : {1u, 2u, 3u}) {
        LineMaker maker(seed);
        std::string dotted = "T\r\nt\r\n2\r\n";
        for (int i = 0; i < 4000; ++i) {
            dotted += maker.line() + maker.lineEnd();
            // Twenty insertions over 4000 lines go through all nineteen edge lines, the first one
            // twice. A list longer than twenty needs more lines to be used to its end.
            if (i % 200 == 0)
                dotted += std::string(kEdgeLines[i / 200 % std::size(kEdgeLines)]) + "\r\n";
        }
        if (seed == 2) dotted += "9;45000.7500000000;3";  // the last line without its end
        for (char separator : {'.', ','}) {
            const std::string text = separator == '.' ? dotted : swapSeparators(dotted);
            const Points want = referenceParse(text, separator);
            ASSERT_GT(want.x.size(), 2000u);  // mostly records

            ParsedDataLog parsed;
            parseDataLog(text, separator, parsed);
            expectSamePoints(want, parsed.x.data(), parsed.y.data(), parsed.x.size(),
                             parsed.skippedLines);

            // Pieces cut at line ends and parsed apart give the same points.
            for (size_t pieceBytes : {1u, 57u, 4096u}) {
                // A slot for each line, records and skipped ones alike, since parseRecords gets
                // bare pointers and no capacity.
                std::vector<double> xs(want.x.size() + want.skipped), ys(xs.size());
                size_t n = 0, skipped = 0;
                for (std::string_view cut : splitAtLines(dataLogRecords(text), pieceBytes)) {
                    const std::string piece(cut);  // a block of its own: reading past it shows
                    // Left unset on purpose of the call below: parseRecords has to write it for
                    // each piece, also when it skips nothing.
                    size_t pieceSkipped;
                    // The offset n puts each piece's points right behind those of the piece
                    // before, so the joined arrays stand in file order.
                    n += parseRecords(piece, separator, xs.data() + n, ys.data() + n, pieceSkipped);
                    skipped += pieceSkipped;
                }
                expectSamePoints(want, xs.data(), ys.data(), n, skipped);
            }
        }
    }
}

}  // namespace
}  // namespace tessarin
