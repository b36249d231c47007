#include "acquisition/value_decoding.h"

#include <algorithm>
#include <bit>
#include <charconv>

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

std::string integerText(int64_t v, int k, char decimalSeparator) {
    switch (k) {
        case 1:
            return formatFixed(double(v) * 0.1, 1, decimalSeparator);
        case 2:
            return formatFixed(double(v) * 0.01, 2, decimalSeparator);
        case 3:
            return formatFixed(double(v) * 0.001, 3, decimalSeparator);
        case 4:
            return formatFixed(double(v) * 0.0001, 4, decimalSeparator);
        default:
            return std::to_string(v);
    }
}

// The number a reply carries, by I/O type; false when the type carries none.
struct RawNumber {
    bool isFloat = false;
    int64_t whole = 0;
    double real = 0;
};

bool decodeRaw(const ReplyResult& result, RawNumber& n) {
    const uint32_t raw = result.value;
    switch (result.ioType) {
        case kS16:
            n.whole = int16_t(raw & 0xFFFF);
            return true;
        case kU16:
            n.whole = uint16_t(raw & 0xFFFF);
            return true;
        case kL32:
            n.whole = int32_t(raw);
            return true;
        // Unsigned longs are shown unsigned; reading them as L32 would turn large counts negative.
        case kUL32:
            n.whole = int64_t(raw);
            return true;
        case kF32:
            n.isFloat = true;
            n.real = double(std::bit_cast<float>(raw));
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
        return formatFixed(scale.apply(n.isFloat ? n.real : double(n.whole)), decimals,
                           decimalSeparator);
    return n.isFloat ? formatFixed(n.real, decimals, decimalSeparator)
                     : integerText(n.whole, k, decimalSeparator);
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
