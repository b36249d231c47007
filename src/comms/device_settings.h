#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "acquisition/merge_groups.h"

namespace tessarin {

class ChannelManager;
class TSeriThread;

// The serial settings dialog's fields: the editable texts and the list positions.
struct SerialSettingsFields {
    std::string port;
    std::string baudRate;
    std::string byteSize;
    int parity = 0;                     // "No", "Odd", "Even", "Mark", "Space"
    int stopBits = 0;                   // "1", "1.5", "2"
    int protocol = 0;                   // Modbus RTU, Modbus ASCII
    int mergeGap = kNewDeviceMergeGap;  // "Merge adjacent registers": the largest gap; or off
};

// The fields as a device's thread holds them.
SerialSettingsFields SerialFieldsOf(const TSeriThread& thread, const std::string& port);

// The baud rates the serial dialog lists.
const std::vector<uint32_t>& SerialDialogBaudRates();

// Those of the dialog's baud rates that the port's line takes, tried on the line of the
// port's device. All of them for a port without a device, or when the line tells nothing
// (it cannot be opened, or takes none).
std::vector<std::string> OfferedBaudRates(ChannelManager& manager, const std::string& port);

// The port's device, made with the default settings when the port has none yet. -1 with
// `message` when the port is held by another program (or no device can be added).
int SerialDeviceFor(ChannelManager& manager, const std::string& port, std::string& message);

// OK of the serial dialog: baud rate, data bits, parity, stop bits and protocol onto the
// port's thread in that order (an open port reopens with them), then its "Set" record and
// its merge line.
// Returns the conversion error that stopped it (settings applied before it stay), else "".
// A port without a device changes nothing.
std::string ApplySerialSettings(ChannelManager& manager, const SerialSettingsFields& fields);

// The Ethernet node dialog's fields as typed; protocol -1 while none is chosen.
struct NodeSettingsFields {
    std::string address[4];
    std::string port;
    int protocol = -1;
    int mergeGap = kNewDeviceMergeGap;
};

// "Add New": no address yet, the Modbus TCP port, Modbus RTU.
NodeSettingsFields NewNodeFields();

// "Conf." for a node text: the node's numbers and its device's protocol; the device is made
// first when it has none yet. False for a text that is no node, or when no device can be added.
bool NodeFieldsFor(ChannelManager& manager, const std::string& nodeText, NodeSettingsFields& out);

struct NodeConfirmation {
    enum Result { kNothing, kRefused, kCreated, kUpdated } result = kNothing;
    std::string message;   // why it was refused
    std::string nodeText;  // created or updated: what the wizard's node field shows
    int device = -1;
};

// OK of the node dialog: a new node's device is made, an existing one gets the protocol;
// either way its "Set" record and its merge line are written and the node becomes the wizard's.
// Empty fields or no protocol do nothing; numbers a node can never have are refused with a message.
NodeConfirmation ConfirmNodeSettings(ChannelManager& manager, const NodeSettingsFields& fields);

}  // namespace tessarin
