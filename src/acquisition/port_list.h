#pragma once
#include <string>
#include <vector>

namespace tessarin {

// The system's serial ports (libserialport) plus the paths in TESSARIN_EXTRA_PORTS
// (colon separated, for pseudo-terminals and ports the library does not see), without
// duplicates, sorted with letter case ignored. Empty when there are none: the caller then
// offers fallbackPortNames().
std::vector<std::string> ListPorts();

// The 50 names offered when no port is listed: /dev/ttyS0 to /dev/ttyS49.
std::vector<std::string> fallbackPortNames();

}  // namespace tessarin
