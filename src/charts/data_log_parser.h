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

// The record lines of a data-log file: what follows its three header lines (empty when
// it has fewer).
std::string_view dataLogRecords(std::string_view text);

// Every line "record;X;Y[;...]" (LF or CR LF) of records gives one point, in order, into xs
// and ys, which have room for countLines(records) points (text_lines.h). Lines with fewer
// than three fields, or whose X or Y is not a number, are skipped and counted. Returns the
// number of points.
size_t parseRecords(std::string_view records, char decimalSeparator, double* xs, double* ys,
                    size_t& skippedLines);

// Points of one data-log file, in file order.
struct ParsedDataLog {
    ChartSeries::Array<double> x;
    ChartSeries::Array<double> y;
    size_t skippedLines = 0;  // record lines without three fields or with a non-number X or Y
};

// The records of a whole file text (see dataLogRecords and parseRecords).
void parseDataLog(std::string_view text, char decimalSeparator, ParsedDataLog& out);

}  // namespace tessarin
