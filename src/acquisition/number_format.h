#pragma once
#include <cstdint>
#include <string>

namespace tessarin {

// Fixed-point text like the pictures "0", "0.0" ... "0.000000": rounded to `decimals`
// places, '-' only for numbers that stay negative after rounding.
std::string formatFixed(double value, int decimals, char decimalSeparator);
void appendFixed(std::string& out, double value, int decimals, char decimalSeparator);
// The shortest fixed-point text that reads back as exactly `value` ("0.1", "-2", "0.00001").
std::string formatShortest(double value, char decimalSeparator);

}  // namespace tessarin
