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
// (Not readDataLog: the end-to-end rig has one of that name, which returns another type.)
struct DataLogText {
    std::vector<std::string> header;
    std::vector<LogRecord> records;
};
DataLogText readDataLogText(const std::string& path);

}  // namespace tessarin::test
