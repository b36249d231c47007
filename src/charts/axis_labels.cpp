/*
 * Turns axis values into label text and picks the spacing of date-time ticks. A date-time is split
 * into its parts once, then its picture is read from left to right, a run of one letter becoming a
 * field and other text being copied. A number takes its decimals from the picture and is grouped
 * afterwards, in the finished text. Nothing is kept here between calls, so they may come in any
 * order.
 */
#include "charts/axis_labels.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "acquisition/date_time.h"
#include "acquisition/number_format.h"

namespace tessarin {

namespace {

// Case is ignored, so "Hh" is one run of 2. The index must lie inside the text, as its character
// is read unchecked.
size_t runLength(std::string_view s, size_t at) {
    size_t n = 1;
    const char c = char(std::tolower(static_cast<unsigned char>(s[at])));
    while (at + n < s.size() && std::tolower(static_cast<unsigned char>(s[at + n])) == c) ++n;
    return n;
}

void appendNumber(std::string& out, int value, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    out += buf;
}

}  // namespace

std::string formatDateTimePicture(double dateTime, std::string_view picture) {
    const DateTimeParts p = splitDateTime(dateTime);
    std::string out;
    bool afterHour = false;  // an "m" right after an hour field counts minutes
    for (size_t i = 0; i < picture.size();) {
        const char c = picture[i];
        if (c == '"' || c == '\'') {
            const size_t close = picture.find(c, i + 1);
            // Without a closing quote the rest of the picture is literal, and the index then
            // passes the end, which stops the loop.
            const size_t end = close == std::string_view::npos ? picture.size() : close;
            out.append(picture.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        const size_t n = runLength(picture, i);
        const bool two = n >= 2;
        switch (std::tolower(static_cast<unsigned char>(c))) {
            case 'h':
                appendNumber(out, p.hour, two ? 2 : 1);
                afterHour = true;
                // A field takes at most two letters, so "hhh" writes the hour twice: 09 and then
                // 9.
                i += std::min<size_t>(n, 2);
                continue;
            case 'n':
                appendNumber(out, p.minute, two ? 2 : 1);
                break;
            case 'm':
                // In "hh:mm:ss dd.mm" the first "mm" gives minutes; the seconds clear the flag, so
                // the second gives the month.
                appendNumber(out, afterHour ? p.minute : p.month, two ? 2 : 1);
                break;
            case 's':
                appendNumber(out, p.second, two ? 2 : 1);
                break;
            case 'z':
                // 7 ms is "007" under "zzz" but "7" under "z" or "zz".
                appendNumber(out, p.millisecond, n >= 3 ? 3 : 1);
                i += std::min<size_t>(n, 3);
                afterHour = false;
                continue;
            case 'd':
                appendNumber(out, p.day, two ? 2 : 1);
                break;
            case 'y':
                if (n >= 4) {
                    appendNumber(out, p.year, 4);
                    i += 4;
                } else {
                    appendNumber(out, p.year % 100, 2);
                    i += std::min<size_t>(n, 2);
                }
                afterHour = false;
                continue;
            default:
                out += c;
                ++i;
                continue;  // separators keep an hour's minutes ("hh:mm")
        }
        i += std::min<size_t>(n, 2);
        afterHour = false;
    }
    return out;
}

std::string formatNumberPicture(double value, std::string_view picture, char decimalSeparator) {
    if (picture.empty()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.15g", value);
        std::string s = buf;
        for (char& ch : s)
            if (ch == '.') ch = decimalSeparator;
        // Negative zero would otherwise be labelled "-0".
        return s == "-0" ? "0" : s;
    }
    const size_t point = picture.find('.');
    // "0.00" has its point at index 1 of 4 characters, which leaves 2 decimals.
    const int decimals = point == std::string_view::npos ? 0 : int(picture.size() - point - 1);
    std::string text = formatFixed(value, decimals, decimalSeparator);
    if (picture.find(',') == std::string_view::npos) return text;
    const size_t sign = text[0] == '-' ? 1 : 0;
    size_t intEnd = text.find(decimalSeparator);
    if (decimals == 0 || intEnd == std::string::npos) intEnd = text.size();
    const char group = decimalSeparator == ',' ? '.' : ',';
    // Working from the right keeps the positions still to come valid: "1234567.89" gets separators
    // at 4, then 1, giving "1,234,567.89". Stopping above the sign keeps "-123" from becoming
    // "-,123".
    for (ptrdiff_t at = ptrdiff_t(intEnd) - 3; at > ptrdiff_t(sign); at -= 3)
        text.insert(size_t(at), 1, group);
    return text;
}

double dateTimeTickStep(double span, int wantedTicks) {
    constexpr double ms = 1.0 / 86'400'000;
    static const double steps[] = {
        1 * ms,     2 * ms,     5 * ms,      10 * ms,     20 * ms,     50 * ms,     100 * ms,
        200 * ms,   500 * ms,   1000 * ms,   2000 * ms,   5000 * ms,   10000 * ms,  15000 * ms,
        30000 * ms, 60000 * ms, 120000 * ms, 300000 * ms, 600000 * ms, 900000 * ms, 1800000 * ms,
        1.0 / 24,   2.0 / 24,   3.0 / 24,    6.0 / 24,    12.0 / 24,   1,           2,
        7,          14,         30,          60,          91,          182,         365,
    };
    // The negated test also catches a NaN span.
    if (!(span > 0) || wantedTicks < 1) return steps[0];
    const double ideal = span / wantedTicks;
    // The first step not below the ideal wins: a span of 1 day with 10 ticks asks for 0.1 day and
    // gets 3 hours (0.125).
    for (double s : steps)
        if (s >= ideal) return s;
    // Beyond a year: whole years in steps of 1, 2, 5 times a power of ten.
    const double years = ideal / 365;
    // For an ideal of 1460 days, years is 4 and magnitude 1, so the step is 5 years, 1825 days.
    const double magnitude = std::pow(10.0, std::floor(std::log10(years)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * magnitude >= years) return m * magnitude * 365;
    return 10 * magnitude * 365;
}

}  // namespace tessarin
