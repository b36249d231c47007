#pragma once
#include <functional>
#include <string>
#include <vector>

namespace tessarin {

// The system's serial ports (libserialport), their stable names under /dev/serial/by-id/
// (which stay the same when an adapter is plugged in again, unlike ttyUSB0), plus the paths in
// TESSARIN_EXTRA_PORTS (colon separated, for pseudo-terminals and ports the library does not see),
// without duplicates, sorted with letter case ignored. Empty when there are none: the caller then
// offers fallbackPortNames().
std::vector<std::string> ListPorts();

// The links in `folder` (udev's /dev/serial/by-id/) by their full path, each with the short
// name of the port it leads to ("ttyUSB0"); empty when the folder is not there.
struct StablePortName {
    std::string path;
    std::string shortName;
};
std::vector<StablePortName> StablePortNames(const std::string& folder = "/dev/serial/by-id");

// The name of the port a link such as /dev/serial/by-id/usb-FTDI_…-port0 leads to
// ("ttyUSB0"); "" for a name that is no link, or whose port is gone.
std::string LinkedPortName(const std::string& path);

// One entry of a port list in the windows: the name a channel stores, and the text shown.
struct PortChoice {
    std::string name;
    std::string text;
};
// The ports as offered, in their order: a link shows the short name of its port beside it,
// "/dev/serial/by-id/usb-FTDI_…-port0 (ttyUSB0)", while the channel keeps the link itself,
// which stays the same when the adapter comes back under another short name.
std::vector<PortChoice> PortChoices(
    const std::vector<std::string>& names,
    const std::function<std::string(const std::string&)>& shortNameOf = LinkedPortName);

// The 50 names offered when no port is listed: /dev/ttyS0 to /dev/ttyS49.
std::vector<std::string> fallbackPortNames();

}  // namespace tessarin
