#pragma once
#include <cstddef>
#include <string_view>

#include "charts/chart_series.h"

namespace tessarin {

// Number fields of data-log records and value texts, written with the user's decimal
// separator. Both give exactly what strtod gives for the same text written with '.'; texts
// that are not finite numbers in that form (other separators, blanks, "nan", "inf",
// out of range) are refused.
bool parseLogValue(std::string_view field, char decimalSeparator, double& out);
// Fast form for the time picture "00000.0000000000"; any other text goes the general way.
bool parseLogTime(std::string_view field, char decimalSeparator, double& out);

// Points of one data-log file, in file order.
struct ParsedDataLog {
    ChartSeries::Array<double> x;
    ChartSeries::Array<double> y;
    size_t skippedLines = 0;  // record lines without three fields or with a non-number X or Y
};

// Skips the three header lines; every further line "record;X;Y[;...]" (LF or CR LF) gives
// one point. Lines with fewer than three fields, or whose X or Y is not a number, are
// skipped.
void parseDataLog(std::string_view text, char decimalSeparator, ParsedDataLog& out);

}  // namespace tessarin
