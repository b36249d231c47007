// Stored data-log files are outside input at start-up: any bytes must parse without a
// crash, and every number taken must be what strtod reads from the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "charts/data_log_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (char sep : {'.', ','}) {
        tessarin::ParsedDataLog parsed;
        tessarin::parseDataLog(text, sep, parsed);
        if (parsed.x.size() != parsed.y.size()) __builtin_trap();
    }
    // One field as a value: accepted text must read as strtod reads it.
    if (size > 0 && size < 64) {
        std::string field(text);
        double value = 0;
        if (tessarin::parseLogValue(field, '.', value)) {
            const double reference = std::strtod(field.c_str(), nullptr);
            if (std::memcmp(&value, &reference, sizeof value) != 0) __builtin_trap();
        }
    }
    return 0;
}
