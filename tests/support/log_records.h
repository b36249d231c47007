#pragma once
#include <string>
#include <vector>

namespace tessarin::test {

// One record line "number;time;value" of a data-log file.
struct LogRecord {
    int number = 0;
    double time = 0;
    std::string value;
};

// The header lines and the records of a data-log file ('.' as decimal separator); a record
// line that does not parse is kept with number -1, so tests see it.
struct DataLogText {
    std::vector<std::string> header;
    std::vector<LogRecord> records;
};
DataLogText readDataLog(const std::string& path);

}  // namespace tessarin::test
