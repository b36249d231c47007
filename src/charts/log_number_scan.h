#pragma once
// Exact fast reads of the number forms the data-log writer produces. Each one reads a fixed
// number of bytes from where it starts, whatever the text, so the caller keeps that many
// readable; each refuses what it does not cover, and the general reader then decides.
//
// Integers up to 2^53 are doubles, and so are the powers of ten up to 1e22: one IEEE
// division of such an integer by such a power rounds the exact decimal quotient once, which
// is what strtod does for the text. Fifteen digits always stay below 2^53.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "charts/text_words.h"

namespace tessarin::log_number_scan {

using namespace text_words;

constexpr uint64_t kExactIntegerLimit = uint64_t(1) << 53;
constexpr int kMaxExactDigits = 15;
constexpr int kTimeDecimals = 10;
constexpr uint64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
constexpr double kPowersOfTen[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};

constexpr size_t kTimePictureReach = 19;
constexpr size_t kPlainNumberReach = 25;

inline bool isDigit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}

// The sign goes in without a branch: it is as random as the values.
inline double withSign(double magnitude, bool negative) {
    return std::bit_cast<double>(std::bit_cast<uint64_t>(magnitude) | uint64_t(negative) << 63);
}

// The time picture from t: one to eight digits, the separator, exactly ten digits. Returns
// the end of what it read, or nullptr when the text does not start that way or its digits
// pass 2^53.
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

// The written picture exactly, in the 16 bytes from t: five digits, the separator, ten
// digits. The separator's byte taken out leaves fifteen digits in two words.
inline bool readFiveDigitTime(const char* t, char separator, double& out) {
    const uint64_t high = load8(t);
    const uint64_t low = load8(t + 8);
    const uint64_t joined = (high & 0xFFFFFFFFFF) | (high >> 48) << 40 | kZeros << 56;
    if (uint8_t(high >> 40) != uint8_t(separator) || (nonDigits(joined) | nonDigits(low)))
        return false;
    const uint64_t n = digitsValue(joined, 7) * 100'000'000 + digitsValue(low, 8);
    out = double(int64_t(n)) / 1e10;
    return true;
}

// A plain number from q: an optional '-', digits, then optionally the separator and one
// to seven digits, fifteen digits at most. Returns the end of what it read, or nullptr when
// the text does not start that way.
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
    out = withSign(double(int64_t(m)) / kPowersOfTen[decimals], negative);
    return e;
}

// The whole text from v to end as a plain number of at most eight bytes after its sign:
// read from its end, so its length is known before its bytes are. Reads *v and the eight
// bytes before end, which may start before v.
inline bool readShortNumber(const char* v, const char* end, char separator, double& out) {
    const bool negative = *v == '-';
    const ptrdiff_t length = end - (v + negative);
    if (length < 1 || length > 8) return false;
    const uint64_t word = load8(end - 8) >> (8 * (8 - length));
    const int at = bytesBefore(bytesEqual(word, separator));
    uint64_t digits = word;
    int count = int(length);
    int decimals = 0;
    if (at < length) {  // take the separator's byte out
        decimals = int(length) - 1 - at;
        if (at == 0 || decimals == 0) return false;
        const uint64_t below = (uint64_t(1) << (8 * at)) - 1;
        digits = (word & below) | ((word >> 8) & ~below);
        count = int(length) - 1;
    }
    if (bytesBefore(nonDigits(digits)) != count) return false;
    out = withSign(double(int64_t(digitsValue(digits, count))) / kPowersOfTen[decimals], negative);
    return true;
}

}  // namespace tessarin::log_number_scan
