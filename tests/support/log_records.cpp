/*
 * Splits a data log into three header lines and its records; a file that cannot be read gives
 * neither.
 */
#include "support/log_records.h"

#include <cstdlib>
#include <sstream>

#include "support/support.h"

namespace tessarin::test {

DataLogText readDataLogText(const std::string& path) {
    DataLogText out;
    std::istringstream in(readFile(path));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (out.header.size() < 3) {
            out.header.push_back(line);
            continue;
        }
        LogRecord r;
        // For "12;0.5;42" the separators are at 2 and 6. Each number must end exactly at its
        // separator, so "12x;0.5;42" gets number -1. Further semicolons stay in the value.
        const size_t a = line.find(';');
        const size_t b = a == std::string::npos ? a : line.find(';', a + 1);
        char* end = nullptr;
        if (b != std::string::npos) {
            r.number = int(std::strtol(line.c_str(), &end, 10));
            if (end != line.c_str() + a) r.number = -1;
            r.time = std::strtod(line.c_str() + a + 1, &end);
            if (end != line.c_str() + b) r.number = -1;
            r.value = line.substr(b + 1);
        } else {
            r.number = -1;
        }
        out.records.push_back(r);
    }
    return out;
}

}  // namespace tessarin::test
