#pragma once
#include <string>

namespace tessarin {

// The channel list's comparison: byte by byte with only a-z folded to upper case, a prefix
// before the longer text. Numbers compare as text, so "10" < "100" < "9". Negative, zero or
// positive.
int compareListTexts(const std::string& a, const std::string& b);

}  // namespace tessarin
