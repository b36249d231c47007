#pragma once
#include <chrono>
#include <string>

#include "acquisition/locale_format.h"

namespace tessarin {

// Date-times are days since 30 December 1899 (local time), the fraction being the time of day.

double nowDateTime();  // local wall clock
double toDateTime(std::chrono::system_clock::time_point tp);

// "00000.0000000000": at least five integer digits, exactly ten decimals.
std::string formatDays(double days, char decimalSeparator);
// Appends the same picture to out; returns characters written.
size_t appendDays(std::string& out, double days, char decimalSeparator);
// Rounds to 10 decimals the way formatting and reading back does.
double roundDays10(double days);
// Parses a plain number with the given decimal separator; false if the text is not a number.
bool parseNumber(const std::string& text, char decimalSeparator, double& out);

// "dd/mm/yyyy hh:mm:ss.zzz" with the user's date and time separators.
std::string formatErrorLogTime(double dateTime, const LocaleFormat& locale);

// Calendar parts of a date-time (local), milliseconds rounded.
struct DateTimeParts {
    int year, month, day, hour, minute, second, millisecond;
};
DateTimeParts splitDateTime(double dateTime);
double makeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                    int millisecond = 0);

}  // namespace tessarin
