#pragma once
// What the logs of channels on one slave show when its replies come late: the channels read
// registers of the same function and width whose values are known to differ, so a record
// holding another channel's value is a reply taken for the wrong request. Shared by the
// late-slave test and the soak benchmark, which both read what the program wrote.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "acquisition/date_time.h"

namespace tessarin::test {

struct TalliedChannel {
    std::string name;
    std::string value;  // what its register holds, as the data log writes it
};

struct LateReplyTally {
    long records = 0;
    long otherRegister = 0;  // records holding another channel's register value
    long otherValue = 0;     // records holding neither their own nor another channel's value
    long lateLines = 0;      // error-log lines naming a late reply
    long timeOutLines = 0;
    long otherRegisterAfterLate = 0;             // of those, dated after the first late-reply line
    double firstLate = 0;                        // date-time of the first late-reply line; 0 = none
    double firstMisfiled = 0, lastMisfiled = 0;  // 0 = none
    std::vector<std::string> examples;           // the first few wrong records
};

// "dd/mm/yyyy hh:mm:ss.zzz ..." with any separators; false when the line does not start so.
inline bool errorLogLineTime(const std::string& line, double& dateTime) {
    int day, month, year, hour, minute, second, ms;
    char s1, s2, s3, s4;
    if (std::sscanf(line.c_str(), "%2d%c%2d%c%4d %2d%c%2d%c%2d.%3d", &day, &s1, &month, &s2, &year,
                    &hour, &s3, &minute, &s4, &second, &ms) != 11)
        return false;
    dateTime = makeDateTime(year, month, day, hour, minute, second, ms);
    return true;
}

inline std::vector<std::string> crLfLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The records ("n;time;value") of every data-log file of the channel under `directory`.
inline void forEachRecord(const std::filesystem::path& directory, const std::string& name,
                          const auto& take) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& folder : fs::directory_iterator(directory, ec)) {
        if (!folder.is_directory() || folder.path().filename().string().rfind(name + "_", 0) != 0)
            continue;
        for (const auto& file : fs::directory_iterator(folder.path(), ec)) {
            if (file.path().extension() != ".txt") continue;
            const std::vector<std::string> lines = crLfLines(file.path());
            for (size_t i = 3; i < lines.size(); ++i) {  // after the three header lines
                const size_t a = lines[i].find(';');
                const size_t b = a == std::string::npos ? a : lines[i].find(';', a + 1);
                if (b != std::string::npos)
                    take(std::strtod(lines[i].c_str() + a + 1, nullptr), lines[i].substr(b + 1));
            }
        }
    }
}

// The channels' data logs and error logs in `directory` (where the program writes both).
inline LateReplyTally tallyLateReplies(const std::filesystem::path& directory,
                                       const std::vector<TalliedChannel>& channels) {
    LateReplyTally t;
    for (const TalliedChannel& c : channels)
        for (const std::string& line : crLfLines(directory / (c.name + "_error.txt"))) {
            double at = 0;
            if (line.find("TIMEOUT") != std::string::npos) ++t.timeOutLines;
            if (line.find("LATE") == std::string::npos) continue;
            ++t.lateLines;
            if (errorLogLineTime(line, at) && (t.firstLate == 0 || at < t.firstLate))
                t.firstLate = at;
        }
    for (const TalliedChannel& c : channels)
        forEachRecord(directory, c.name, [&](double at, const std::string& value) {
            ++t.records;
            if (value == c.value) return;
            bool another = false;
            for (const TalliedChannel& other : channels) another |= other.value == value;
            if (!another) {
                ++t.otherValue;
            } else {
                ++t.otherRegister;
                if (t.firstLate != 0 && at > t.firstLate) ++t.otherRegisterAfterLate;
                if (t.firstMisfiled == 0 || at < t.firstMisfiled) t.firstMisfiled = at;
                if (at > t.lastMisfiled) t.lastMisfiled = at;
            }
            if (t.examples.size() < 3)
                t.examples.push_back(c.name + " (" + c.value + ") logged " + value + " at " +
                                     formatDays(at, '.'));
        });
    return t;
}

}  // namespace tessarin::test
