#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "charts/data_log_parser.h"

namespace tessarin {

// A data-log file read for the Charts page: line 1 names the series (the channel), line 2
// is the axis title, line 3 the value format index; every further line a record.
struct DataLogImport {
    enum class Status { ok, tooFewLines, badFormatIndex };
    Status status = Status::ok;
    std::string seriesName;
    std::string axisTitle;
    int valueFormatIndex = 0;
    ParsedDataLog points;     // skippedLines: record lines that gave no point
    size_t firstBadLine = 0;  // file line number (from 1) of the first of them; 0 when none
};

// Parses in pieces of about pieceBytes, calling progress(done fraction) after each.
DataLogImport ImportDataLog(std::string_view text, char decimalSeparator,
                            const std::function<void(double)>& progress = {},
                            size_t pieceBytes = size_t(4) << 20);

// Left-axis picture and increment a first import sets by the value format index: "0" 1,
// "0.0" 0.1 ... "0.0000" 0.0001; any other index the general form ("") and 1.
std::string importAxisFormat(int valueFormatIndex);
double importAxisIncrement(int valueFormatIndex);

}  // namespace tessarin
