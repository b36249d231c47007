#include "comms/register_write.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "acquisition/modbus_ascii.h"
#include "acquisition/modbus_rtu.h"
#include "acquisition/modbus_texts.h"
#include "acquisition/node_address.h"
#include "acquisition/reply_result.h"
#include "acquisition/seri_thread.h"
#include "channels/channel_manager.h"
#include "config/list_value.h"
#include "config/whole_number.h"

namespace tessarin {

namespace {

constexpr int kRtuEchoLength = 8;
constexpr int kAsciiEchoLength = 17;

// Empty when the text is a whole number within [low, high]; else the warning, or the
// conversion error for a text that is not a number.
bool inRange(const std::string& text, int32_t low, int32_t high, std::string& problem,
             const std::string& warning) {
    int32_t v = 0;
    if (text.empty()) {
        problem = warning;
        return false;
    }
    if (!parseWholeNumber(text, v)) {
        problem = "'" + text + "' is not a valid integer value";
        return false;
    }
    if (v < low || v > high) {
        problem = warning;
        return false;
    }
    return true;
}

// The device's stored settings on the register-writing thread, as start-up loading would
// give them to the device's own thread.
void applyStoredSettings(ChannelManager& m, const std::string& key, int transport, TSeriThread& t) {
    std::vector<std::string> items;
    const bool found = ReadListValue(m.paths().confFile, "Set" + key, items) == 0;
    const auto item = [&](size_t i, int32_t fallback) {
        return i < items.size() ? wholeNumberOr(items[i], fallback) : fallback;
    };
    if (transport == kTransportSerial) {
        t.SetTransport(kTransportSerial);
        if (!found) return;
        if (const int32_t baud = item(1, 0); baud > 0) t.SetBaudRate(uint32_t(baud));
        t.SetByteSize(item(2, t.GetByteSize()));
        t.SetStopBits(item(4, t.GetStopBits()));
        t.SetParity(item(3, t.GetParity()));
        t.SetProtocol(item(5, t.GetProtocol()));
        return;
    }
    NodeAddress address;
    if (!found || !parseNodeAddress(key, address)) return;  // no socket: the write fails
    t.SetTransport(kTransportNode);
    t.CreateSocket();
    t.SetProtocol(item(1, kProtocolRtu));
    t.SetRemote(nodeRemoteAddress(address), address.port);
}

void fillWriteSlot(DeviceStr_& s, const RegisterWrite& w, int protocol, bool echoLine) {
    s.active.store(false, std::memory_order_release);
    s.channelName = kWriteChannelName;
    s.slaveId = uint8_t(w.slaveId);
    s.functionCode = 6;
    s.offset = uint32_t(w.offset) & 0xFFFF;
    s.quantity = uint32_t(w.value) & 0xFFFF;
    s.requestCheck = protocol == kProtocolAscii
                         ? AsciiRequestCheck(s.slaveId, s.functionCode, s.offset, s.quantity)
                         : RtuRequestCheck(s.slaveId, s.functionCode, s.offset, s.quantity);
    s.ioType = kRegisterWrite;
    const int echo = protocol == kProtocolAscii ? kAsciiEchoLength : kRtuEchoLength;
    s.replyLength = echoLine ? 2 * echo : echo;
    s.readInterval = 1000;
    s.responseTime = 600;
    s.timeOut = kWriteTimeOutMs;
    s.lastRequestCounter = 0;
    s.writeAcknowledged.store(false, std::memory_order_release);
    s.active.store(true, std::memory_order_release);
}

}  // namespace

WriteRegisterFields WriteFieldsForChannel(ChannelManager& m, int d, int s) {
    WriteRegisterFields f;
    if (d < 0 || d >= m.deviceCount() || s < 0 || s >= kSlotCount) return f;
    TSeriThread& t = m.thread(d);
    f.device = t.GetPortName();
    f.slaveId = std::to_string(t.Slot(s).slaveId);
    f.protocol = t.GetProtocol();
    return f;
}

WriteRegisterFields WriteFieldsForWizard(ChannelManager& m) {
    WriteRegisterFields f;
    f.device = m.wizardDeviceKey();
    f.slaveId = m.wizard().slaveId;
    const int d = m.findDevice(f.device);
    f.protocol = d >= 0 ? m.thread(d).GetProtocol() : kProtocolRtu;
    return f;
}

WriteFieldCheck CheckWriteFields(const WriteRegisterFields& f) {
    WriteFieldCheck check;
    if (!inRange(f.value, -32768, 32767, check.warning,
                 "Please enter an integer between -32768 and 32767") ||
        !inRange(f.slaveId, 1, 247, check.warning, "Please enter the Slave Id between 1 and 247") ||
        !inRange(f.offset, 0, 65535, check.warning, "Please enter the offset between 0 and 65535"))
        return check;
    check.ok = !f.device.empty();
    return check;
}

RegisterWrite RegisterWriteFrom(const WriteRegisterFields& f) {
    RegisterWrite w;
    w.device = f.device;
    w.slaveId = wholeNumberOr(f.slaveId, 1);
    w.offset = wholeNumberOr(f.offset, 1);
    w.value = wholeNumberOr(f.value, 1);
    w.protocol = f.protocol;
    return w;
}

RegisterWriteOutcome WriteSingleRegister(ChannelManager& m, const RegisterWrite& w,
                                         const std::function<void()>& whileWaiting) {
    RegisterWriteOutcome outcome;
    const int d = m.findDevice(w.device);
    if (d < 0) {
        outcome.error = w.device + " is not a device of the program";
        return outcome;
    }
    TSeriThread& own = m.thread(d);
    if (w.protocol == kProtocolModbusTcp && own.GetTransport() != kTransportNode) {
        outcome.error = w.device + " is a serial port: Modbus TCP goes to Ethernet nodes only";
        return outcome;
    }
    outcome.attempted = true;
    if (own.IsPortOpen()) own.ClosePort();

    {
        AcquisitionContext context = m.threadContext();
        context.manualPasses = false;  // the write waits for a thread of its own
        context.pendingBudget = nullptr;
        Clock& clock = *context.clock;
        auto writer = std::make_unique<TSeriThread>(context);
        applyStoredSettings(m, m.deviceKey(d), own.GetTransport(), *writer);
        // A Modbus TCP node keeps its framing; any other device takes the chosen one.
        const int protocol =
            own.GetProtocol() == kProtocolModbusTcp ? kProtocolModbusTcp : w.protocol;
        writer->SetProtocol(protocol);
        writer->SetPortName(m.deviceKey(d));
        writer->SetDeviceIndex(kRegisterWriterIndex);
        writer->SetRunningCount(0);
        writer->SetTimeCritical(false);
        const bool echoLine = protocol != kProtocolModbusTcp && own.EchoHeard();
        DeviceStr_& slot = writer->Slot(0);
        fillWriteSlot(slot, w, protocol, echoLine);

        const std::string before = m.messagePanel().get();
        if (!writer->OpenPort()) {
            outcome.error = m.deviceKey(d) + " could not be opened";
        } else {
            const int64_t deadline =
                clock.counter() + int64_t(kWriteTimeOutMs) * clock.frequency() / 1000;
            while (!slot.writeAcknowledged.load(std::memory_order_acquire) &&
                   clock.counter() < deadline) {
                if (whileWaiting) whileWaiting();
                clock.sleepMs(10);
            }
            outcome.acknowledged = slot.writeAcknowledged.load(std::memory_order_acquire);
        }
        slot.active.store(false, std::memory_order_release);
        writer->ClosePort();
        writer.reset();
        if (!outcome.acknowledged && outcome.error.empty()) {
            const std::string shown = m.messagePanel().get();
            const std::string prefix = std::string(kWriteChannelName) + " : ";
            outcome.error = shown != before && shown.rfind(prefix, 0) == 0
                                ? shown
                                : "No acknowledgement from slave " + std::to_string(w.slaveId) +
                                      " within " + std::to_string(kWriteTimeOutMs) + " ms";
        }
    }
    own.OpenPort();
    return outcome;
}

}  // namespace tessarin
