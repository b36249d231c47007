#pragma once
#include <string>

namespace tessarin {

// The port Modbus TCP servers listen on.
constexpr int kModbusTcpPort = 502;

// The four address numbers and the port of an Ethernet node.
struct NodeAddress {
    int a = 0, b = 0, c = 0, d = 0;
    int port = 0;
};

// Reads the five numbers of a node text or a device key ("%d.%d.%d.%d:%d", so leading zeros
// are ignored); false when the text does not hold all five.
bool parseNodeAddress(const std::string& text, NodeAddress& out);
// Four numbers 0 to 255 and a port number 1 to 65535: a node that can be connected to.
constexpr bool IsNodeAddressInRange(const NodeAddress& n) {
    for (int v : {n.a, n.b, n.c, n.d})
        if (v < 0 || v > 255) return false;
    return n.port >= 1 && n.port <= 65535;
}

// "192.168.001.010:00502": identifies the device and is its thread's port name.
std::string nodeDeviceKey(const NodeAddress& address);
// "192.168.1.10:502": the key shown as node text again.
std::string nodeDisplayText(const NodeAddress& address);
// "192.168.1.10": what the socket connects to.
std::string nodeRemoteAddress(const NodeAddress& address);

// Node text or key to device key; the empty key when the text does not hold the five numbers.
std::string deviceKeyFromNodeText(const std::string& nodeText);
// Device key to node text; empty when the key does not hold the five numbers.
std::string nodeTextFromDeviceKey(const std::string& deviceKey);

}  // namespace tessarin
