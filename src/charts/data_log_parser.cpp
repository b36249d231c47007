#include "charts/data_log_parser.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "charts/log_number_scan.h"
#include "charts/text_lines.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessarin {

namespace {

using namespace log_number_scan;

bool fromChars(const char* begin, const char* end, double& out) {
    double value;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || begin == end || !std::isfinite(value)) return false;
    out = value;
    return true;
}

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

// A short field copied with zeros after it, for the scanners to read freely.
constexpr size_t kShortField = 32;
struct PaddedField {
    explicit PaddedField(std::string_view field) : end(bytes + field.size()) {
        std::memcpy(bytes, field.data(), field.size());
    }
    char bytes[kShortField + kPlainNumberReach] = {};
    const char* end;
};

// True when scan, run on a copy of a short field, read all of it.
template <typename Scan>
bool scanWholeField(std::string_view field, const Scan& scan, double& out) {
    if (field.size() > kShortField) return false;
    const PaddedField padded(field);
    double value = 0;
    if (scan(padded.bytes, value) != padded.end) return false;
    out = value;
    return true;
}

const char* findSemicolon(const char* p, const char* end) {
    return static_cast<const char*>(std::memchr(p, ';', size_t(end - p)));
}

// What a record line may need readable from its first byte for the fast forms: the masks
// (48 bytes), or field 1 (16 bytes scanned), the time and the value.
constexpr ptrdiff_t kLineReach = 64;
static_assert(16 + kTimePictureReach + 1 + kPlainNumberReach + 2 <= kLineReach);

constexpr int kMaskBytes = 48;

// Exact masks of the line feeds and of the ';' among p[0] to p[47].
struct LineMasks {
    uint64_t lineFeeds = 0;
    uint64_t semicolons = 0;
};

inline LineMasks lineMasks(const char* p) {
    LineMasks masks;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i semicolon = _mm_set1_epi8(';');
    for (int i = 0; i < kMaskBytes / 16; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        const auto bits = [&](__m128i c) {
            return uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c)))) << (16 * i);
        };
        masks.lineFeeds |= bits(lf);
        masks.semicolons |= bits(semicolon);
    }
#else
    for (int i = 0; i < kMaskBytes; ++i) {
        masks.lineFeeds |= uint64_t(p[i] == '\n') << i;
        masks.semicolons |= uint64_t(p[i] == ';') << i;
    }
#endif
    return masks;
}

// The usual line, "record;ddddd.dddddddddd;value" with a value of at most eight bytes after
// its sign, from p to its line end nl, given the ';' among its first 48 bytes. Every field
// is read at a fixed place, so the work of one line is short. False for any other form.
inline bool parseUsualLine(const char* p, const char* nl, uint64_t semicolons, char separator,
                           double& x, double& y) {
    const int first = std::countr_zero(semicolons);
    semicolons &= semicolons - 1;
    const int second = std::countr_zero(semicolons);
    if (second >= kMaskBytes || second - first != 17 || p + second >= nl) return false;
    const char* valueEnd = nl - (nl[-1] == '\r');
    return readFiveDigitTime(p + first + 1, separator, x) &&
           readShortNumber(p + second + 1, valueEnd, separator, y);
}

// Any other line in the writer's form (other time or value lengths, further fields), from
// p to its line end nl, with kLineReach bytes readable from p. False for any other form.
inline bool parseWrittenLine(const char* p, const char* nl, char separator, double& x, double& y) {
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

}  // namespace

bool parseLogValue(std::string_view field, char decimalSeparator, double& out) {
    const auto scan = [=](const char* p, double& v) {
        return scanPlainNumber(p, decimalSeparator, v);
    };
    return scanWholeField(field, scan, out) || parseGeneralValue(field, decimalSeparator, out);
}

bool parseLogTime(std::string_view field, char decimalSeparator, double& out) {
    const auto scan = [=](const char* p, double& v) {
        return scanTimePicture(p, decimalSeparator, v);
    };
    return scanWholeField(field, scan, out) || parseLogValue(field, decimalSeparator, out);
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

size_t parseRecords(std::string_view records, char decimalSeparator, double* xs, double* ys,
                    size_t& skippedLines) {
    const char* p = records.data();
    const char* const end = p + records.size();
    size_t count = 0;
    skippedLines = 0;
    // The next line's start is found in a few steps, not after the parse of this one, so
    // the processor works on several lines at once.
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
