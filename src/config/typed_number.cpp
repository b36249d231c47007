/*
 * Parses decimal numbers independently of the locale by copying the text with its separator turned
 * into "." and handing it to from_chars.
 */
#include "config/typed_number.h"

#include <charconv>

namespace tessarin {

bool parseDecimal(const std::string& text, std::string_view separators, double& out) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    // from_chars takes '-' but not '+'.
    if (b < e && text[b] == '+' && (++b == e || text[b] == '-')) return false;
    // 255 characters at most, so the copy fits the buffer.
    if (b == e || e - b > 255) return false;
    char buf[256];
    size_t n = 0;
    for (size_t i = b; i < e; ++i) {
        char c = text[i];
        if (separators.find(c) != std::string_view::npos)
            c = '.';
        else if (c == '.')
            return false;
        buf[n++] = c;
    }
    double v = 0;
    auto res = std::from_chars(buf, buf + n, v);
    // The whole text must be used: "1,5,2" becomes "1.5.2", stops at the second point and is
    // refused, with the output untouched.
    if (res.ec != std::errc() || res.ptr != buf + n) return false;
    out = v;
    return true;
}

bool parseTypedNumber(const std::string& text, char userSeparator, double& out) {
    const char separators[] = {userSeparator, '.', ','};
    return parseDecimal(text, std::string_view(separators, 3), out);
}

}  // namespace tessarin
