#pragma once
#include <cstdint>
#include <string>

namespace tessarin {

// A whole number in decimal: optional sign, digits only, within the 32-bit signed range.
bool parseWholeNumber(const std::string& text, int32_t& value);
// The number, or `fallback` when the text is not a whole number.
int32_t wholeNumberOr(const std::string& text, int32_t fallback);

}  // namespace tessarin
