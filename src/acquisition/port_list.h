#pragma once
#include <string>
#include <vector>

namespace tessarin {

// The system's serial ports (libserialport), their stable names under /dev/serial/by-id/
// (which stay the same when an adapter is plugged in again, unlike ttyUSB0), plus the paths in TESSARIN_EXTRA_PORTS
// (colon separated, for pseudo-terminals and ports the library does not see), without
// duplicates, sorted with letter case ignored. Empty when there are none: the caller then
// offers fallbackPortNames().
std::vector<std::string> ListPorts();

// The links in `folder` (udev's /dev/serial/by-id/) by their full path, each with the short
// name of the port it leads to ("ttyUSB0"); empty when the folder is not there.
struct StablePortName {
    std::string path;
    std::string shortName;
};
std::vector<StablePortName> StablePortNames(const std::string& folder = "/dev/serial/by-id");

// The 50 names offered when no port is listed: /dev/ttyS0 to /dev/ttyS49.
std::vector<std::string> fallbackPortNames();

}  // namespace tessarin
