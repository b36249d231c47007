#pragma once
#include <string>
#include <string_view>

namespace tessarin {

// A plain decimal number (optional sign and exponent, blanks around it ignored) whose decimal
// separator is any one of `separators`; a '.' that is not among them makes it no number.
bool parseDecimal(const std::string& text, std::string_view separators, double& out);

// A number as a person types it into a window: the user's decimal separator and the other
// usual one ('.' or ',') are read alike, since keyboards and habits differ from the locale.
// At most one separator; no digit grouping.
bool parseTypedNumber(const std::string& text, char userSeparator, double& out);

}  // namespace tessarin
