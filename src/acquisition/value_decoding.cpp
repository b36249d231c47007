#include "acquisition/value_decoding.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

#include "acquisition/date_time.h"
#include "acquisition/number_format.h"

namespace tessarin {

namespace {

constexpr int kMaxFormatIndex = 6;

// The value format index as a number; false when the text is not one.
bool formatIndex(const std::string& text, int& k) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, k);
    return ec == std::errc() && ptr == end;
}

// The integer v × 10^-k for k = 1 to 4, else v itself: the decimal point is put into the
// integer's own digits, so 64-bit values keep every digit a double would round away.
std::string integerText(bool negative, uint64_t magnitude, int k, char decimalSeparator) {
    const int decimals = k >= 1 && k <= 4 ? k : 0;
    std::string digits = std::to_string(magnitude);
    if (digits.size() <= size_t(decimals))
        digits.insert(0, size_t(decimals) + 1 - digits.size(), '0');
    if (decimals > 0) digits.insert(digits.size() - size_t(decimals), 1, decimalSeparator);
    return negative && magnitude != 0 ? "-" + digits : digits;
}

// The number a reply carries, by I/O type; false when the type carries none. Whole numbers
// keep sign and magnitude apart, as the magnitudes of INT64_MIN and of U64 only fit unsigned.
struct RawNumber {
    bool isFloat = false;
    bool negative = false;
    uint64_t magnitude = 0;
    double real = 0;

    void setSigned(int64_t v) {
        negative = v < 0;
        magnitude = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
    }
    double asDouble() const {
        if (isFloat) return real;
        return negative ? -double(magnitude) : double(magnitude);
    }
};

bool decodeRaw(const ReplyResult& result, RawNumber& n) {
    const uint64_t raw = result.value;
    switch (result.ioType) {
        case kS16:
            n.setSigned(int16_t(raw & 0xFFFF));
            return true;
        case kU16:
            n.magnitude = raw & 0xFFFF;
            return true;
        case kL32:
            n.setSigned(int32_t(uint32_t(raw)));
            return true;
        // Unsigned longs are shown unsigned; reading them as L32 would turn large counts negative.
        case kUL32:
            n.magnitude = uint32_t(raw);
            return true;
        case kF32:
            n.isFloat = true;
            n.real = double(std::bit_cast<float>(uint32_t(raw)));
            return true;
        case kS64:
            n.setSigned(int64_t(raw));
            return true;
        case kU64:
            n.magnitude = raw;
            return true;
        case kF64:
            n.isFloat = true;
            n.real = std::bit_cast<double>(raw);
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string ValueText(const ReplyResult& result, const std::string& valueFormatIndex,
                      char decimalSeparator, const ValueScale& scale) {
    RawNumber n;
    if (!decodeRaw(result, n)) return "";
    int k = 0;
    if (!formatIndex(valueFormatIndex, k)) k = 0;
    // No format chosen ("-1") or a broken one: the picture "0", so polling goes on.
    const int decimals = k >= 0 && k <= kMaxFormatIndex ? k : 0;
    if (!scale.identity())
        return formatFixed(scale.apply(n.asDouble()), decimals, decimalSeparator);
    return n.isFloat ? formatFixed(n.real, decimals, decimalSeparator)
                     : integerText(n.negative, n.magnitude, k, decimalSeparator);
}

bool ScaledValueIsFinite(const ReplyResult& result, const ValueScale& scale) {
    RawNumber n;
    if (scale.identity() || !decodeRaw(result, n)) return true;
    const double raw = n.asDouble();
    return !std::isfinite(raw) || std::isfinite(scale.apply(raw));
}

double SampleTime(const DeviceStr_& slot) {
    // A request sent before the channel's start counter was taken (a restart while its last
    // visit was under way) is dated at the start, never wrapped into the far future.
    const int64_t d = std::max<int64_t>(slot.lastRequestCounter - slot.channelStartCounter, 0);
    const int64_t f = slot.counterFrequency;
    // d × 1000 / f, split: with a nanosecond counter d × 1000 leaves 64 bits after 106 days.
    const int64_t ms = f == 0 ? 0 : d / f * 1000 + d % f * 1000 / f;
    const double days = double(ms) / 86'400'000.0;
    return slot.startTime + roundDays10(days);
}

}  // namespace tessarin
