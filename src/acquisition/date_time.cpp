#include "acquisition/date_time.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "config/typed_number.h"

namespace tessarin {

namespace {

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void civilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(int64_t(yoe) + era * 400 + (m <= 2));
}

constexpr int64_t kEpochOffsetDays = 25569;  // 1970-01-01 as days since 1899-12-30

}  // namespace

double makeDateTime(int year, int month, int day, int hour, int minute, int second,
                    int millisecond) {
    const double days =
        double(daysFromCivil(year, unsigned(month), unsigned(day)) + kEpochOffsetDays);
    const double ms = ((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond;
    return days + ms / 86'400'000.0;
}

double toDateTime(std::chrono::system_clock::time_point tp) {
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(tp.time_since_epoch()).count();
    time_t secs = time_t(us / 1'000'000);
    int64_t frac = us % 1'000'000;
    if (frac < 0) {
        frac += 1'000'000;
        --secs;
    }
    tm local{};
    localtime_r(&secs, &local);
    const double days = double(
        daysFromCivil(local.tm_year + 1900, unsigned(local.tm_mon + 1), unsigned(local.tm_mday)) +
        kEpochOffsetDays);
    const double seconds = (local.tm_hour * 60.0 + local.tm_min) * 60.0 + local.tm_sec + frac / 1e6;
    return days + seconds / 86'400.0;
}

double nowDateTime() {
    return toDateTime(std::chrono::system_clock::now());
}

namespace {

// |days| × 10^10 rounded to the nearest integer, ties to even: exactly what printing with ten
// decimals rounds to, worked out on the double's own bits in 128-bit integers. False outside
// the range where that integer fits 53 bits (there, and for infinities and NaN, the general
// formatter decides). Printing a double this way costs a small fraction of the general one,
// and every sample is stamped and logged with it.
bool scaledTenDecimals(double days, uint64_t& scaled) {
    constexpr double kFastLimit = 900'000.0;  // × 10^10 stays below 2^53
    const double magnitude = std::fabs(days);
    if (!(magnitude < kFastLimit)) return false;
    const uint64_t bits = std::bit_cast<uint64_t>(magnitude);
    const int biased = int(bits >> 52);
    // Subnormals and anything below 2^-75 round to 0 at ten decimals.
    const int shift = 1075 - biased;  // magnitude = mantissa × 2^-shift
    if (biased == 0 || shift >= 128) {
        scaled = 0;
        return true;
    }
    const uint64_t mantissa = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    const unsigned __int128 product = (unsigned __int128)mantissa * 10'000'000'000ull;
    unsigned __int128 quotient = product >> shift;
    const unsigned __int128 rest = product - (quotient << shift);
    const unsigned __int128 half = (unsigned __int128)1 << (shift - 1);
    if (rest > half || (rest == half && (quotient & 1) != 0)) ++quotient;
    scaled = uint64_t(quotient);
    return true;
}

// Writes the `count` last decimal digits of `value` backwards, ending at `end`.
char* putDigits(char* end, uint32_t value, int count) {
    for (; count > 0; --count, value /= 10) *--end = char('0' + value % 10);
    return end;
}

}  // namespace

size_t appendDays(std::string& out, double days, char decimalSeparator) {
    const size_t before = out.size();
    uint64_t scaled = 0;
    if (scaledTenDecimals(days, scaled)) {
        // Laid out right to left in one buffer, appended at once, in 32-bit pieces.
        char picture[32];
        char* p = picture + sizeof picture;
        const uint64_t fraction = scaled % 10'000'000'000ull;
        p = putDigits(p, uint32_t(fraction % 100'000), 5);
        p = putDigits(p, uint32_t(fraction / 100'000), 5);
        *--p = decimalSeparator;
        const uint32_t whole = uint32_t(scaled / 10'000'000'000ull);
        p = putDigits(p, whole % 100'000, 5);
        if (whole >= 100'000) *--p = char('0' + whole / 100'000);  // below 900,000 days
        if (days < 0) *--p = '-';
        out.append(p, size_t(picture + sizeof picture - p));
        return out.size() - before;
    }
    if (!std::isfinite(days)) return 0;
    char buf[400];
    char* p = buf;
    if (days < 0) {
        *p++ = '-';
        days = -days;
    }
    auto res = std::to_chars(p, buf + sizeof buf, days, std::chars_format::fixed, 10);
    if (res.ec != std::errc()) return 0;
    // Past the fast range there are six integer digits or more: nothing to pad.
    const char* dot = res.ptr - 11;
    out.append(buf, size_t(p - buf));
    out.append(p, size_t(dot - p));
    out.push_back(decimalSeparator);
    out.append(dot + 1, 10);
    return out.size() - before;
}

std::string formatDays(double days, char decimalSeparator) {
    std::string s;
    appendDays(s, days, decimalSeparator);
    return s;
}

double roundDays10(double days) {
    // The nearest double to the printed decimal, as reading it back gives: scaled is exact
    // as a double and the division rounds once.
    if (uint64_t scaled = 0; scaledTenDecimals(days, scaled))
        return std::copysign(double(scaled) / 1e10, days);
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, days, std::chars_format::fixed, 10);
    double out = days;
    if (res.ec == std::errc()) std::from_chars(buf, res.ptr, out);
    return out;
}

bool parseNumber(const std::string& text, char decimalSeparator, double& out) {
    return parseDecimal(text, std::string_view(&decimalSeparator, 1), out);
}

DateTimeParts splitDateTime(double dateTime) {
    double dayPart = std::floor(dateTime);
    int64_t ms = std::llround((dateTime - dayPart) * 86'400'000.0);
    if (ms >= 86'400'000) {
        ms -= 86'400'000;
        dayPart += 1;
    }
    DateTimeParts p{};
    civilFromDays(int64_t(dayPart) - kEpochOffsetDays, p.year, p.month, p.day);
    p.hour = int(ms / 3'600'000);
    p.minute = int(ms / 60'000 % 60);
    p.second = int(ms / 1000 % 60);
    p.millisecond = int(ms % 1000);
    return p;
}

std::string formatErrorLogTime(double dateTime, const LocaleFormat& locale) {
    const DateTimeParts p = splitDateTime(dateTime);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d%c%02d%c%04d %02d%c%02d%c%02d.%03d", p.day,
                  locale.dateSeparator, p.month, locale.dateSeparator, p.year, p.hour,
                  locale.timeSeparator, p.minute, locale.timeSeparator, p.second, p.millisecond);
    return buf;
}

}  // namespace tessarin
