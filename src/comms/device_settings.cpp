/*
 * Turns the text fields of the serial and node dialogs into settings on a device's polling thread
 * and into stored records, and reads them back for display. Devices live in the ChannelManager and
 * are found by key: the port name for a serial line, the key built from the parsed address for a
 * node. Opening a dialog for a port or node without a device creates that device, so the fields
 * can be read from a real thread. On OK, the texts are checked, the thread is changed and the
 * records are written.
 */
#include "comms/device_settings.h"

#include <cstdint>

#include "acquisition/node_address.h"
#include "acquisition/seri_thread.h"
#include "channels/channel_manager.h"
#include "config/whole_number.h"

namespace tessarin {

SerialSettingsFields SerialFieldsOf(const TSeriThread& t, const std::string& port) {
    SerialSettingsFields f;
    f.port = port;
    f.baudRate = std::to_string(t.GetBaudRate());
    f.byteSize = std::to_string(t.GetByteSize());
    f.parity = t.GetParity();
    f.stopBits = t.GetStopBits();
    f.protocol = t.GetProtocol();
    f.mergeGap = t.GetMergeGap();
    return f;
}

const std::vector<uint32_t>& SerialDialogBaudRates() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that hold it.
    static const std::vector<uint32_t> rates = {110,  300,   1200,  2400,  4800,
                                                9600, 19200, 38400, 57600, 115200};
    return rates;
}

std::vector<std::string> OfferedBaudRates(ChannelManager& m, const std::string& port) {
    const std::vector<uint32_t>& all = SerialDialogBaudRates();
    std::vector<uint32_t> taken = all;
    // Without a device there is no thread to try the line with, so the full list from the line
    // above stands.
    if (const int d = m.findDevice(port); d >= 0) taken = m.thread(d).BaudRatesTaken(all);
    if (taken.empty()) taken = all;
    std::vector<std::string> texts;
    for (uint32_t baud : taken) texts.push_back(std::to_string(baud));
    return texts;
}

int SerialDeviceFor(ChannelManager& m, const std::string& port, std::string& message) {
    // A port that already has a device is answered here; the free test and the creation below run
    // only for a port without one.
    if (const int d = m.findDevice(port); d >= 0) return d;
    if (!m.portIsFree(port)) {
        message = port + " is probably using by another application!";
        return -1;
    }
    const int d = m.AddSerialDevice(port);
    if (d < 0) message = "No more devices can be added: the program serves at most 253.";
    return d;
}

std::string ApplySerialSettings(ChannelManager& m, const SerialSettingsFields& f) {
    const int d = m.findDevice(f.port);
    if (d < 0) return "";
    TSeriThread& t = m.thread(d);
    int32_t baud = 0, bits = 0;
    const auto notInteger = [](const std::string& text) {
        return "'" + text + "' is not a valid integer value";
    };
    // Zero and negative rates share the conversion error, so "0" is reported as not being a valid
    // integer value. This return comes before the first setter, so the thread is still unchanged.
    if (!parseWholeNumber(f.baudRate, baud) || baud <= 0) return notInteger(f.baudRate);
    t.SetBaudRate(uint32_t(baud));
    if (!parseWholeNumber(f.byteSize, bits)) return notInteger(f.byteSize);
    t.SetByteSize(uint8_t(bits));
    t.SetParity(f.parity);
    t.SetStopBits(f.stopBits);
    t.SetProtocol(f.protocol);
    // Reached only when both texts were numbers, so a rejected OK leaves the stored record as it
    // was. The order matters: applyStoredSettings in register_write.cpp reads baud rate, data
    // bits, parity, stop bits and protocol from positions 1 to 5, after the leading "0".
    m.StoreDeviceSettings(m.deviceKey(d), {"0", f.baudRate, f.byteSize, std::to_string(f.parity),
                                           std::to_string(f.stopBits), std::to_string(f.protocol)});
    m.StoreMergeGap(d, f.mergeGap);
    return "";
}

NodeSettingsFields NewNodeFields() {
    NodeSettingsFields f;
    f.port = std::to_string(kModbusTcpPort);
    f.protocol = kProtocolRtu;
    return f;
}

bool NodeFieldsFor(ChannelManager& m, const std::string& nodeText, NodeSettingsFields& out) {
    NodeAddress a;
    // The text is parsed before a device is looked up or made, so a malformed node adds nothing to
    // the manager and out keeps its values.
    if (nodeText.empty() || !parseNodeAddress(nodeText, a)) return false;
    const std::string key = nodeDeviceKey(a);
    int d = m.findDevice(key);
    if (d < 0) d = m.AddNodeDevice(key, kProtocolRtu);
    if (d < 0) return false;
    const int numbers[4] = {a.a, a.b, a.c, a.d};
    for (int i = 0; i < 4; ++i) out.address[i] = std::to_string(numbers[i]);
    out.port = std::to_string(a.port);
    out.protocol = m.thread(d).GetProtocol();
    out.mergeGap = m.thread(d).GetMergeGap();
    return true;
}

NodeConfirmation ConfirmNodeSettings(ChannelManager& m, const NodeSettingsFields& f) {
    NodeConfirmation c;
    for (const std::string& a : f.address)
        if (a.empty()) return c;
    if (f.port.empty() || f.protocol < 0) return c;

    const int32_t defaults[4] = {192, 168, 0, 1};
    int32_t n[4];
    // A text that is no number takes the default of its own position: "10", "x", "0", "7" becomes
    // 10.168.0.7. A number outside the range is kept here, so that the checks below can refuse it.
    for (int i = 0; i < 4; ++i) n[i] = wholeNumberOr(f.address[i], defaults[i]);
    const int32_t port = wholeNumberOr(f.port, kModbusTcpPort);
    // Such a key could never connect: refused rather than stored.
    for (int32_t v : n)
        if (v < 0 || v > 255) {
            c.result = NodeConfirmation::kRefused;
            c.message = "Please enter each number of the IP address between 0 and 255";
            return c;
        }
    if (port < 1 || port > 65535) {
        c.result = NodeConfirmation::kRefused;
        c.message = "Please enter the port number between 1 and 65535";
        return c;
    }
    const NodeAddress address{n[0], n[1], n[2], n[3], port};
    const std::string key = nodeDeviceKey(address);
    // A node the program has already is the wizard's choice as much as a new one: a second
    // channel on a gateway is entered this way.
    const std::string typed =
        f.address[0] + "." + f.address[1] + "." + f.address[2] + "." + f.address[3] + ":" + f.port;
    // An existing device keeps its number and its thread; only the protocol and the merge gap
    // change. The record holds the protocol at position 1, where applyStoredSettings looks for it.
    if (const int d = m.findDevice(key); d >= 0) {
        m.thread(d).SetProtocol(f.protocol);
        m.StoreDeviceSettings(key, {"1", std::to_string(f.protocol)});
        m.StoreMergeGap(d, f.mergeGap);
        c.result = NodeConfirmation::kUpdated;
        c.device = d;
        c.nodeText = typed;
        return c;
    }
    c.device = m.AddNodeDevice(key, f.protocol);
    // A refusal here returns before the merge gap is stored, so no line is written for a device
    // that does not exist.
    if (c.device < 0) {
        c.result = NodeConfirmation::kRefused;
        c.message = "No more devices can be added: the program serves at most 253.";
        return c;
    }
    m.StoreMergeGap(c.device, f.mergeGap);
    c.result = NodeConfirmation::kCreated;
    c.nodeText = typed;
    return c;
}

}  // namespace tessarin
