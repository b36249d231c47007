#pragma once
#include <string>

#include "acquisition/device_str.h"
#include "acquisition/reply_result.h"
#include "acquisition/value_scale.h"

namespace tessarin {

// The value text of a reply by I/O type and value format index (the slot's decimal text).
// Empty for a register write. An unscaled integer's format places the decimal point in the
// count; once scaled, a value is an engineering number and the format, as for floats, only
// says how many decimals it shows.
std::string ValueText(const ReplyResult& result, const std::string& valueFormatIndex,
                      char decimalSeparator, const ValueScale& scale = {});
// False when scaling turns the reply's finite value into one that is not (an infinity, or
// not a number): such a value is no reading, whatever the value format shows of it.
bool ScaledValueIsFinite(const ReplyResult& result, const ValueScale& scale);
// Start time of the slot plus the counter time of its last request, rounded to 10 decimals.
double SampleTime(const DeviceStr_& slot);

}  // namespace tessarin
