#pragma once
#include <string>
#include <string_view>

namespace tessarin {

// A date-time (days since 30 December 1899) written with a chart picture: "hh", "h" hours,
// "nn", "n" or "mm", "m" right after an hour minutes, other "mm", "m" months, "ss", "s"
// seconds, "zzz", "z" milliseconds, "dd", "d" days, "yyyy", "yy" years; text in quotes and
// any other character stand for themselves ("\r" starts a second line).
std::string formatDateTimePicture(double dateTime, std::string_view picture);

// A number written with a label picture: "0", "0.0" ... fixed decimals, a "," in the picture
// groups thousands ("#,#"); an empty picture gives the shortest general form.
std::string formatNumberPicture(double value, std::string_view picture, char decimalSeparator);

// Tick step, in days, for a date-time axis spanning span days with about wantedTicks ticks:
// whole milliseconds, seconds, minutes, hours, days, months (30 days) or years (365 days)
// in steps of 1, 2, 5 (and 15, 30 where clocks count so).
double dateTimeTickStep(double span, int wantedTicks);

}  // namespace tessarin
