#include "charts/data_log_parser.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "charts/text_words.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessarin {

namespace {

using namespace text_words;

inline bool isDigit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}

bool fromChars(const char* begin, const char* end, double& out) {
    double value;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || begin == end || !std::isfinite(value)) return false;
    out = value;
    return true;
}

// Integers up to 2^53 are doubles, and so are the powers of ten up to 1e22: one IEEE
// division of such an integer by such a power rounds the exact decimal quotient once, which
// is what strtod does for the text (fifteen digits always stay below 2^53).
constexpr uint64_t kExactIntegerLimit = uint64_t(1) << 53;
constexpr int kMaxExactDigits = 15;
constexpr int kTimeDecimals = 10;
constexpr uint64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
constexpr double kPowersOfTen[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};

// The time picture from t: one to eight digits, the separator, exactly ten digits. Returns
// the end of what it read, or nullptr when the text does not start that way or its digits
// pass 2^53. Reads 19 bytes from t, whatever the text.
inline const char* scanTimePicture(const char* t, char separator, double& out) {
    const uint64_t integer = load8(t);
    const int digits = bytesBefore(nonDigits(integer));
    if (digits == 0 || t[digits] != separator) return nullptr;
    const char* f = t + digits + 1;
    const uint64_t fraction = load8(f);
    if (nonDigits(fraction) || !isDigit(f[8]) || !isDigit(f[9])) return nullptr;
    const uint64_t n = digitsValue(integer, digits) * 10'000'000'000ULL +
                       digitsValue(fraction, 8) * 100 + uint64_t(f[8] - '0') * 10 +
                       uint64_t(f[9] - '0');
    if (n > kExactIntegerLimit) return nullptr;
    out = double(int64_t(n)) / 1e10;
    return f + kTimeDecimals;
}

// A plain number from q: an optional '-', digits, then optionally the separator and one
// to seven digits, fifteen digits at most. Returns the end of what it read, or nullptr when
// the text does not start that way (the general reader then decides). Reads 25 bytes from
// q, whatever the text.
inline const char* scanPlainNumber(const char* q, char separator, double& out) {
    const bool negative = *q == '-';
    q += negative;
    const uint64_t first = load8(q);
    int digits = bytesBefore(nonDigits(first));
    if (digits == 0) return nullptr;
    uint64_t m;
    if (digits < 8) {
        m = digitsValue(first, digits);
    } else {
        const uint64_t second = load8(q + 8);
        const int more = bytesBefore(nonDigits(second));
        if (more == 8) return nullptr;
        m = digitsValue(first, 8) * kPowers[more] + (more ? digitsValue(second, more) : 0);
        digits += more;
    }
    const char* e = q + digits;
    int decimals = 0;
    if (*e == separator) {
        const uint64_t fraction = load8(e + 1);
        decimals = bytesBefore(nonDigits(fraction));
        if (decimals == 0 || decimals == 8 || digits + decimals > kMaxExactDigits) return nullptr;
        m = m * kPowers[decimals] + digitsValue(fraction, decimals);
        e += 1 + decimals;
    }
    // The sign goes in without a branch: it is as random as the values.
    const double magnitude = double(int64_t(m)) / kPowersOfTen[decimals];
    out = std::bit_cast<double>(std::bit_cast<uint64_t>(magnitude) | uint64_t(negative) << 63);
    return e;
}

// What the scanners may read past a field's start, rounded up.
constexpr size_t kScanReach = 32;
constexpr size_t kShortField = 32;

// A short field copied with zeros after it, for the scanners to read freely.
struct PaddedField {
    explicit PaddedField(std::string_view field) {
        std::memcpy(bytes, field.data(), field.size());
        end = bytes + field.size();
    }
    char bytes[kShortField + kScanReach] = {};
    const char* end;
};

bool parseGeneralValue(std::string_view field, char decimalSeparator, double& out) {
    if (decimalSeparator == '.') return fromChars(field.data(), field.data() + field.size(), out);
    char local[64];
    std::string heap;
    char* mapped = local;
    if (field.size() > sizeof local) {
        heap.resize(field.size());
        mapped = heap.data();
    }
    for (size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '.') return false;  // not the user's separator
        mapped[i] = c == decimalSeparator ? '.' : c;
    }
    return fromChars(mapped, mapped + field.size(), out);
}

const char* findSemicolon(const char* p, const char* end) {
    return static_cast<const char*>(std::memchr(p, ';', size_t(end - p)));
}

// Exact masks of the line feeds and of the ';' among p[0] to p[47].
struct LineMasks {
    uint64_t lineFeeds;
    uint64_t semicolons;
};

inline LineMasks lineMasks(const char* p) {
    LineMasks masks{0, 0};
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i semicolon = _mm_set1_epi8(';');
    for (int i = 0; i < 3; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        masks.lineFeeds |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))) << (16 * i);
        masks.semicolons |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, semicolon))))
                            << (16 * i);
    }
#else
    for (int i = 0; i < 48; ++i) {
        masks.lineFeeds |= uint64_t(p[i] == '\n') << i;
        masks.semicolons |= uint64_t(p[i] == ';') << i;
    }
#endif
    return masks;
}

// The usual line, "record;ddddd.dddddddddd;value" with a value of at most eight bytes after
// its sign, from p to its line end nl, given the ';' among its first 48 bytes. Every field
// is read at a fixed place, so the work of one line is short and the next line need not
// wait for it. False for any other form.
inline bool parseUsualLine(const char* p, const char* nl, uint64_t semicolons, char separator,
                           double& x, double& y) {
    const int first = std::countr_zero(semicolons);
    semicolons &= semicolons - 1;
    const int second = std::countr_zero(semicolons);
    if (second - first != 17 || p + second >= nl) return false;

    // X: five digits, the separator, ten digits; the separator's byte taken out leaves
    // fifteen digits in two words.
    const char* t = p + first + 1;
    const uint64_t high = load8(t);
    const uint64_t low = load8(t + 8);
    const uint64_t joined = (high & 0xFFFFFFFFFF) | (high >> 48) << 40 | kZeros << 56;
    if (uint8_t(high >> 40) != uint8_t(separator) || (nonDigits(joined) | nonDigits(low)))
        return false;
    const uint64_t n = digitsValue(joined, 7) * 100'000'000 + digitsValue(low, 8);
    x = double(int64_t(n)) / 1e10;

    // Y: read from its end, so its length is known before its bytes are.
    const char* v = p + second + 1;
    const char* vEnd = nl - (nl[-1] == '\r');
    const bool negative = *v == '-';
    const ptrdiff_t length = vEnd - (v + negative);
    if (length < 1 || length > 8) return false;
    const uint64_t word = load8(vEnd - 8) >> (8 * (8 - length));
    const int at = bytesBefore(bytesEqual(word, separator));
    uint64_t digits = word;
    int count = int(length);
    int decimals = 0;
    if (at < length) {
        decimals = int(length) - 1 - at;
        if (at == 0 || decimals == 0) return false;
        const uint64_t below = (uint64_t(1) << (8 * at)) - 1;
        digits = (word & below) | ((word >> 8) & ~below);
        count = int(length) - 1;
    }
    if (bytesBefore(nonDigits(digits)) != count) return false;
    const double magnitude = double(int64_t(digitsValue(digits, count))) / kPowersOfTen[decimals];
    y = std::bit_cast<double>(std::bit_cast<uint64_t>(magnitude) | uint64_t(negative) << 63);
    return true;
}

// Bytes a line in the written form spans at most, from its first byte to the byte after
// its line end: field 1 (16 bytes scanned), the time (19 read, then ';') and the value (25
// read, then CR LF) stay within it.
constexpr ptrdiff_t kLineReach = 64;

// A record line in the form the writer gives it, from p to its line end nl, with
// kLineReach bytes readable from p. False for any other form.
inline bool parseWrittenLine(const char* p, const char* nl, char separator, double& x,
                             double& y) {
    // Field 1, up to fifteen bytes.
    const char* t = p;
    uint64_t semicolons = bytesEqual(load8(t), ';');
    if (!semicolons) {
        t += 8;
        semicolons = bytesEqual(load8(t), ';');
        if (!semicolons) return false;
    }
    t += bytesBefore(semicolons) + 1;
    if (t > nl) return false;

    // The scans stop at the line end, which is no digit.
    const char* xEnd = scanTimePicture(t, separator, x);
    if (!xEnd || *xEnd != ';') return false;
    const char* e = scanPlainNumber(xEnd + 1, separator, y);
    return e && (e == nl || (e + 1 == nl && *e == '\r') || *e == ';');
}

// The line from p to its line end nl (or the end of the text) by the general rules.
void parseAnyLine(const char* p, const char* nl, char separator, double* xs, double* ys,
                  size_t& count, size_t& skippedLines) {
    const char* lineEnd = nl;
    if (lineEnd > p && lineEnd[-1] == '\r') --lineEnd;
    const char* xBegin = findSemicolon(p, lineEnd);
    const char* xEnd = xBegin ? findSemicolon(xBegin + 1, lineEnd) : nullptr;
    if (xEnd) {
        ++xBegin;
        const char* yBegin = xEnd + 1;
        const char* yEnd = findSemicolon(yBegin, lineEnd);
        if (!yEnd) yEnd = lineEnd;
        double x, y;
        if (parseLogTime({xBegin, size_t(xEnd - xBegin)}, separator, x) &&
            parseLogValue({yBegin, size_t(yEnd - yBegin)}, separator, y)) {
            xs[count] = x;
            ys[count] = y;
            ++count;
            return;
        }
    }
    ++skippedLines;
}

size_t countByte(const char* p, size_t n, char c) {
    size_t count = 0;
#if defined(__SSE2__)
    // Byte counters of 16 lanes, emptied before they can wrap.
    const __m128i wanted = _mm_set1_epi8(c);
    constexpr size_t kBlock = 16 * 255;
    for (; n >= kBlock; n -= kBlock) {
        __m128i lanes = _mm_setzero_si128();
        for (const char* stop = p + kBlock; p < stop; p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, wanted));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_extract_epi16(sums, 4));
    }
#endif
    return count + size_t(std::count(p, p + n, c));
}

}  // namespace

bool parseLogValue(std::string_view field, char decimalSeparator, double& out) {
    if (field.size() <= kShortField) {
        const PaddedField padded(field);
        double value;
        if (scanPlainNumber(padded.bytes, decimalSeparator, value) == padded.end) {
            out = value;
            return true;
        }
    }
    return parseGeneralValue(field, decimalSeparator, out);
}

bool parseLogTime(std::string_view field, char decimalSeparator, double& out) {
    if (field.size() <= kShortField) {
        const PaddedField padded(field);
        double value;
        if (scanTimePicture(padded.bytes, decimalSeparator, value) == padded.end) {
            out = value;
            return true;
        }
    }
    return parseLogValue(field, decimalSeparator, out);
}

std::string_view dataLogRecords(std::string_view text) {
    size_t at = 0;
    for (int header = 0; header < 3; ++header) {
        const size_t nl = text.find('\n', at);
        if (nl == std::string_view::npos) return {};
        at = nl + 1;
    }
    return text.substr(at);
}

size_t countLines(std::string_view text) {
    if (text.empty()) return 0;
    return countByte(text.data(), text.size(), '\n') + (text.back() != '\n');
}

std::vector<std::string_view> splitAtLines(std::string_view text, size_t pieceBytes) {
    std::vector<std::string_view> pieces;
    pieceBytes = std::max<size_t>(pieceBytes, 1);
    for (size_t at = 0; at < text.size();) {
        size_t cut = text.size();
        if (text.size() - at > pieceBytes) {
            const size_t nl = text.find('\n', at + pieceBytes - 1);
            if (nl != std::string_view::npos) cut = nl + 1;
        }
        pieces.push_back(text.substr(at, cut - at));
        at = cut;
    }
    return pieces;
}

size_t parseRecords(std::string_view records, char decimalSeparator, double* xs, double* ys,
                    size_t& skippedLines) {
    const char* p = records.data();
    const char* const end = p + records.size();
    size_t count = 0;
    skippedLines = 0;
    // The next line's start takes a few cycles to find, so lines overlap in the processor.
    while (end - p >= kLineReach) {
        const LineMasks masks = lineMasks(p);
        const char* nl = masks.lineFeeds
                             ? p + std::countr_zero(masks.lineFeeds)
                             : static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!nl) break;
        double x, y;
        if (parseUsualLine(p, nl, masks.semicolons, decimalSeparator, x, y) ||
            parseWrittenLine(p, nl, decimalSeparator, x, y)) {
            xs[count] = x;
            ys[count] = y;
            ++count;
        } else {
            parseAnyLine(p, nl, decimalSeparator, xs, ys, count, skippedLines);
        }
        p = nl + 1;
    }
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        parseAnyLine(p, nl ? nl : end, decimalSeparator, xs, ys, count, skippedLines);
        p = nl ? nl + 1 : end;
    }
    return count;
}

void parseDataLog(std::string_view text, char decimalSeparator, ParsedDataLog& out) {
    const std::string_view records = dataLogRecords(text);
    const size_t room = countLines(records);
    out.x.resize(room);
    out.y.resize(room);
    const size_t n =
        parseRecords(records, decimalSeparator, out.x.data(), out.y.data(), out.skippedLines);
    out.x.resize(n);
    out.y.resize(n);
}

}  // namespace tessarin
