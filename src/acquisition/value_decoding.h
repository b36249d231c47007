#pragma once
#include <string>

#include "acquisition/device_str.h"
#include "acquisition/reply_result.h"

namespace tessarin {

// The value text of a reply by I/O type and value format index (the slot's decimal text).
// Empty for a register write.
std::string ValueText(const ReplyResult& result, const std::string& valueFormatIndex,
                      char decimalSeparator);
// Start time of the slot plus the counter time of its last request, rounded to 10 decimals.
double SampleTime(const DeviceStr_& slot);

}  // namespace tessarin
