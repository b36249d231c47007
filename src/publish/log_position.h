#pragma once
#include <compare>
#include <cstdint>

namespace tessarin {

// A place in a channel's data logs: folder and file numbers and a byte offset in that file.
struct LogPosition {
    int folder = 1;
    int file = 1;
    int64_t offset = 0;
    auto operator<=>(const LogPosition&) const = default;
};

}  // namespace tessarin
