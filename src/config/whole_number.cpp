/*
 * Turns decimal text into a 32-bit signed number with std::from_chars, and accepts it only when
 * the whole text was used up.
 */
#include "config/whole_number.h"

#include <charconv>

namespace tessarin {

bool parseWholeNumber(const std::string& text, int32_t& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    const bool plus = first != last && *first == '+';  // from_chars takes '-' but not '+'
    if (plus) ++first;
    // Without the second test "+-5" would pass as -5, since from_chars takes the minus left
    // behind.
    if (first == last || (plus && *first == '-')) return false;
    int32_t parsed = 0;
    auto [end, ec] = std::from_chars(first, last, parsed, 10);
    if (ec != std::errc() || end != last) return false;
    value = parsed;
    return true;
}

int32_t wholeNumberOr(const std::string& text, int32_t fallback) {
    int32_t value = 0;
    return parseWholeNumber(text, value) ? value : fallback;
}

}  // namespace tessarin
