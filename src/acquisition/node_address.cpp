/*
 * Converts an Ethernet node between its text forms by way of the five numbers in NodeAddress. Both
 * text conversions parse with the same function, so each accepts padded and unpadded input.
 */
#include "acquisition/node_address.h"

#include <cstdio>

namespace tessarin {

bool parseNodeAddress(const std::string& text, NodeAddress& out) {
    NodeAddress n;
    // `out` is written only once all five numbers are read, so a failed parse leaves the caller's
    // value alone.
    if (std::sscanf(text.c_str(), "%d.%d.%d.%d:%d", &n.a, &n.b, &n.c, &n.d, &n.port) != 5)
        return false;
    out = n;
    return true;
}

namespace {

template <typename... Args>
std::string format(const char* pattern, Args... args) {
    // Five ints of at most 11 characters each plus separators.
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}

}  // namespace

std::string nodeDeviceKey(const NodeAddress& n) {
    return format("%03d.%03d.%03d.%03d:%05d", n.a, n.b, n.c, n.d, n.port);
}

std::string nodeDisplayText(const NodeAddress& n) {
    return format("%d.%d.%d.%d:%d", n.a, n.b, n.c, n.d, n.port);
}

std::string nodeRemoteAddress(const NodeAddress& n) {
    return format("%d.%d.%d.%d", n.a, n.b, n.c, n.d);
}

std::string deviceKeyFromNodeText(const std::string& nodeText) {
    NodeAddress n;
    return parseNodeAddress(nodeText, n) ? nodeDeviceKey(n) : std::string();
}

std::string nodeTextFromDeviceKey(const std::string& deviceKey) {
    NodeAddress n;
    return parseNodeAddress(deviceKey, n) ? nodeDisplayText(n) : std::string();
}

}  // namespace tessarin
