#include "charts/data_log_parser.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace tessarin {

namespace {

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

// Up to 2^53 every integer is a double, and 1e10 is one too: a single IEEE division then
// rounds the exact decimal quotient once, which is what strtod does for the text.
constexpr uint64_t kExactIntegerLimit = uint64_t(1) << 53;
constexpr int kTimeDecimals = 10;
constexpr int kMaxFastIntegerDigits = 8;

constexpr uint64_t kOnes = 0x0101010101010101ULL;

inline bool allDigits(uint64_t v) {
    return (((v & 0xF0F0F0F0F0F0F0F0) | (((v + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) ==
            0x3333333333333333);
}

// Eight ASCII digits, loaded little-endian, as their number.
inline uint32_t eightDigitsValue(uint64_t v) {
    v -= 0x3030303030303030;
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
         (((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
        32;
    return uint32_t(v);
}

inline uint64_t load8(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// The time picture from p: one to eight digits, the separator, exactly ten digits. Returns
// the end of what it read, or nullptr when the text does not start that way.
const char* scanTimePicture(const char* p, const char* end, char decimalSeparator, double& out) {
    constexpr ptrdiff_t kShortest = 1 + 1 + kTimeDecimals;
    if (end - p < kShortest) return nullptr;
    // The separator's position is the number of integer digits (the first zero byte of
    // v ^ separators; later bytes may be wrong, the first never is).
    const uint64_t v = load8(p);
    const uint64_t x = v ^ (kOnes * uint8_t(decimalSeparator));
    const uint64_t zeros = (x - kOnes) & ~x & (kOnes * 0x80);
    int digits = kMaxFastIntegerDigits;
    if (zeros) {
        digits = std::countr_zero(zeros) / 8;
    } else if (p[digits] != decimalSeparator) {
        return nullptr;
    }
    if (digits == 0 || end - p < digits + 1 + kTimeDecimals) return nullptr;
    // Left-align the digits and pad with '0' so all eight bytes are digits.
    const uint64_t integer =
        digits == 8 ? v : (v << (8 * (8 - digits))) | (0x3030303030303030ULL >> (8 * digits));
    const char* f = p + digits + 1;
    const uint64_t fraction = load8(f);
    if (!allDigits(integer) || !allDigits(fraction) || !isDigit(f[8]) || !isDigit(f[9]))
        return nullptr;
    const uint64_t n = uint64_t(eightDigitsValue(integer)) * 10'000'000'000ULL +
                       uint64_t(eightDigitsValue(fraction)) * 100 + uint64_t(f[8] - '0') * 10 +
                       uint64_t(f[9] - '0');
    if (n > kExactIntegerLimit) return nullptr;
    out = double(n) / 1e10;
    return f + kTimeDecimals;
}

const char* findSemicolon(const char* p, const char* end) {
    return static_cast<const char*>(std::memchr(p, ';', size_t(end - p)));
}

}  // namespace

bool parseLogValue(std::string_view field, char decimalSeparator, double& out) {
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

bool parseLogTime(std::string_view field, char decimalSeparator, double& out) {
    const char* end = field.data() + field.size();
    double value;
    if (scanTimePicture(field.data(), end, decimalSeparator, value) == end) {
        out = value;
        return true;
    }
    return parseLogValue(field, decimalSeparator, out);
}

void parseDataLog(std::string_view text, char decimalSeparator, ParsedDataLog& out) {
    out.x.clear();
    out.y.clear();
    out.skippedLines = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    for (int header = 0; header < 3; ++header) {
        const void* nl = std::memchr(p, '\n', size_t(end - p));
        if (!nl) return;
        p = static_cast<const char*>(nl) + 1;
    }

    // One point per line at most: size the arrays once and trim at the end.
    size_t lines = 1;
    for (const char* q = p; const void* nl = std::memchr(q, '\n', size_t(end - q));) {
        ++lines;
        q = static_cast<const char*>(nl) + 1;
    }
    out.x.resize(lines);
    out.y.resize(lines);
    double* xs = out.x.data();
    double* ys = out.y.data();
    size_t count = 0;

    for (; p < end;) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* lineEnd = nl ? nl : end;
        const char* line = p;
        p = nl ? nl + 1 : end;
        if (lineEnd > line && lineEnd[-1] == '\r') --lineEnd;

        // Field 1, the record number, is short: a plain loop beats a call.
        const char* xBegin = line;
        while (xBegin < lineEnd && *xBegin != ';') ++xBegin;
        if (xBegin == lineEnd) {
            ++out.skippedLines;
            continue;
        }
        ++xBegin;
        double x, y;
        const char* xEnd = scanTimePicture(xBegin, lineEnd, decimalSeparator, x);
        if (!xEnd || xEnd == lineEnd || *xEnd != ';') {
            xEnd = findSemicolon(xBegin, lineEnd);
            if (!xEnd || !parseLogValue({xBegin, size_t(xEnd - xBegin)}, decimalSeparator, x)) {
                ++out.skippedLines;
                continue;
            }
        }
        const char* yBegin = xEnd + 1;
        bool yOk;
        if (decimalSeparator == '.') {
            // from_chars stops at the field's end; the field must hold nothing else.
            auto [ptr, ec] = std::from_chars(yBegin, lineEnd, y);
            yOk = ec == std::errc() && ptr != yBegin && (ptr == lineEnd || *ptr == ';') &&
                  std::isfinite(y);
        } else {
            const char* yEnd = findSemicolon(yBegin, lineEnd);
            if (!yEnd) yEnd = lineEnd;
            yOk = parseLogValue({yBegin, size_t(yEnd - yBegin)}, decimalSeparator, y);
        }
        if (!yOk) {
            ++out.skippedLines;
            continue;
        }
        xs[count] = x;
        ys[count] = y;
        ++count;
    }
    out.x.resize(count);
    out.y.resize(count);
}

}  // namespace tessarin
