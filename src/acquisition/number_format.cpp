#include "acquisition/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tessarin {

// Rounds like the pictures do: first to 15 significant digits, then half away from zero at
// the picture's decimals. So 0.125 with "0.00" gives 0.13, as users of the format expect.
void appendFixed(std::string& out, double value, int decimals, char decimalSeparator) {
    if (decimals < 0) decimals = 0;
    if (!std::isfinite(value)) {
        out += std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");
        return;
    }
    if (value == 0) {
        out.push_back('0');
        if (decimals > 0) {
            out.push_back(decimalSeparator);
            out.append(size_t(decimals), '0');
        }
        return;
    }
    char sci[48];
    auto res = std::to_chars(sci, sci + sizeof sci - 1, value, std::chars_format::scientific, 14);
    *res.ptr = '\0';
    const char* p = sci;
    const bool negative = *p == '-';
    if (negative) ++p;
    // Mantissa digits d0.d1...d14, exponent e: value = d0.d1... × 10^e.
    char digits[16];
    int nd = 0;
    for (; p < res.ptr && *p != 'e'; ++p)
        if (*p != '.') digits[nd++] = *p;
    const int exponent = std::atoi(p + 1);
    // Digit positions: digit i has weight 10^(exponent - i). Keep those with weight >= 10^-decimals.
    int keep = exponent + decimals + 1;  // number of mantissa digits kept
    // Digits as a big decimal: integer part has (exponent + 1) digits when exponent >= 0.
    char kept[400];
    int nk = 0;
    bool carry = false;
    if (keep < 0) {
        nk = 0;  // rounds to zero
    } else {
        for (int i = 0; i < keep; ++i) kept[nk++] = i < nd ? digits[i] : '0';
        if (keep < nd && digits[keep] >= '5') carry = true;
        for (int i = nk - 1; carry && i >= 0; --i) {
            if (kept[i] == '9') {
                kept[i] = '0';
            } else {
                ++kept[i];
                carry = false;
            }
        }
    }
    // Lay out: total digits representing value × 10^decimals.
    std::string whole(kept, size_t(nk));
    if (carry) whole.insert(whole.begin(), '1');
    if (whole.size() < size_t(decimals) + 1) whole.insert(0, size_t(decimals) + 1 - whole.size(), '0');
    bool allZero = true;
    for (char c : whole)
        if (c != '0') {
            allZero = false;
            break;
        }
    if (negative && !allZero) out.push_back('-');
    const size_t intLen = whole.size() - size_t(decimals);
    out.append(whole, 0, intLen);
    if (decimals > 0) {
        out.push_back(decimalSeparator);
        out.append(whole, intLen, std::string::npos);
    }
}

std::string formatFixed(double value, int decimals, char decimalSeparator) {
    std::string s;
    appendFixed(s, value, decimals, decimalSeparator);
    return s;
}

std::string formatShortest(double value, char decimalSeparator) {
    // Fixed notation of a double takes at most 309 integer digits and 17 significant ones.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string s(buf, res.ptr);
    for (char& c : s)
        if (c == '.') c = decimalSeparator;
    return s;
}

}  // namespace tessarin
