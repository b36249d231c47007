/*
 * Writes one holding register with function 6 and judges whether a slave really took it. Dialog
 * texts pass through CheckWriteFields and RegisterWriteFrom into WriteSingleRegister, which closes
 * the device's own port, builds a temporary TSeriThread with the stored settings and puts the
 * request in its slot 0. That thread reports through atomic flags in the slot, which the caller
 * polls until a deadline. For RTU and ASCII the same slot is then refilled as a function 3 read,
 * and judgeReadBack decides the status. The temporary thread is destroyed before the device's own
 * port is opened again.
 */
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
#include "channels/channel_record.h"
#include "config/list_value.h"
#include "config/whole_number.h"

namespace tessarin {

namespace {

// A function 6 reply repeats the request: slave, function, two offset bytes, two value bytes and a
// two-byte CRC make 8. In ASCII the same six bytes take 12 characters, plus the colon, two for the
// LRC and CR LF, which makes 17.
constexpr int kRtuEchoLength = 8;
constexpr int kAsciiEchoLength = 17;
// Beyond the read-back's own time-out: the writer's next pass may begin with its idle rest.
constexpr unsigned kReadBackStartMs = 1000;

// Empty when the text is a whole number within [low, high]; else the warning, or the
// conversion error for a text that is not a number.
bool inRange(const std::string& text, int32_t low, int32_t high, std::string& problem,
             const std::string& warning) {
    int32_t v = 0;
    // An empty field gets the range warning, which tells the user what to enter, rather than a
    // conversion error that would quote nothing.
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
    // Reads one position of the stored record. A record that is too short, or an item that is no
    // number, gives the fallback, so one bad item does not discard the rest.
    const auto item = [&](size_t i, int32_t fallback) {
        return i < items.size() ? wholeNumberOr(items[i], fallback) : fallback;
    };
    if (transport == kTransportSerial) {
        t.SetTransport(kTransportSerial);
        // A serial device without a record goes on with the settings the new thread was
        // constructed with.
        if (!found) return;
        // The fallback 0 means no usable rate, and then the thread's own rate stays.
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
    // The slot is switched off while its fields change and on again as the last step. The release
    // store publishes the fields: a pass that loads the flag with acquire and finds it true sees
    // them all complete.
    s.active.store(false, std::memory_order_release);
    s.channelName = kWriteChannelName;
    s.slaveId = uint8_t(w.slaveId);
    s.functionCode = 6;
    s.offset = uint32_t(w.offset) & 0xFFFF;
    // For function 6 this field carries the value to write, cut to 16 bits: -2 is sent as 65534
    // (0xFFFE).
    s.quantity = uint32_t(w.value) & 0xFFFF;
    // The check covers the four fields just set, so it has to be computed after them and again
    // whenever one changes.
    s.requestCheck = protocol == kProtocolAscii
                         ? AsciiRequestCheck(s.slaveId, s.functionCode, s.offset, s.quantity)
                         : RtuRequestCheck(s.slaveId, s.functionCode, s.offset, s.quantity);
    s.ioType = kRegisterWrite;
    const int echo = protocol == kProtocolAscii ? kAsciiEchoLength : kRtuEchoLength;
    // Where the line hears itself, the request comes back first and the slave's identical reply
    // follows, so twice the length is expected: 16 bytes in RTU, 34 characters in ASCII.
    s.replyLength = echoLine ? 2 * echo : echo;
    s.readInterval = 1000;
    s.responseTime = 600;
    s.timeOut = kWriteTimeOutMs;
    s.lastRequestCounter = 0;
    s.writeAcknowledged.store(false, std::memory_order_release);
    s.active.store(true, std::memory_order_release);
}

// The written register read back, one register with function 3, in the write's framing.
void fillReadBackSlot(DeviceStr_& s, const RegisterWrite& w, int protocol) {
    s.active.store(false, std::memory_order_release);
    // Slave id and offset are not set here: they stay as fillWriteSlot left them, so the read goes
    // to the register just written.
    s.functionCode = 3;
    s.quantity = 1;
    s.requestCheck = protocol == kProtocolAscii
                         ? AsciiRequestCheck(s.slaveId, s.functionCode, s.offset, s.quantity)
                         : RtuRequestCheck(s.slaveId, s.functionCode, s.offset, s.quantity);
    s.ioType = kU16;
    s.replyLength = ReplyLengthFor(protocol, s.functionCode, int(s.quantity));
    s.lastRequestCounter = 0;
    // Cleared before the slot goes active again, so that the wait for the read-back can end only
    // on a result of this request.
    s.readBackChecked.store(false, std::memory_order_release);
    s.active.store(true, std::memory_order_release);
}

// What the read-back proves of an acknowledgement that may have been the line's echo: a
// slave answered (equal, another value, or an exception), or nothing but the echo did.
void judgeReadBack(const DeviceStr_& s, const RegisterWrite& w, RegisterWriteOutcome& out) {
    const std::string where =
        "offset " + std::to_string(w.offset) + " of slave " + std::to_string(w.slaveId);
    // The acquire load comes before the reply and its error text are touched; while the flag is
    // unset, an empty result is judged instead and the slot's are left alone.
    const bool checked = s.readBackChecked.load(std::memory_order_acquire);
    const ReplyResult r = checked ? s.readBack : ReplyResult{};
    if (checked && r.status == kReplyGood) {
        out.readBack = true;
        // The 16 bits are shown as a signed number, so a register holding 65535 reads back as -1.
        // The comparison below is made on the unsigned 16-bit forms, where a written -1 and a read
        // 65535 are equal.
        out.readBackValue = int16_t(uint16_t(r.value));
        if (uint16_t(r.value) == uint16_t(w.value)) {
            out.status = WriteStatus::kAcknowledged;
            return;
        }
        out.status = WriteStatus::kReadBackDiffers;
        out.text = "Acknowledged, but " + where + " reads back " +
                   std::to_string(out.readBackValue) + ", not " + std::to_string(w.value) +
                   " (some registers do)";
        return;
    }
    const std::string prefix = std::string(kWriteChannelName) + " : ";
    // The reply check's text without the channel name in front.
    std::string why = checked ? s.readBackError : std::string();
    if (why.rfind(prefix, 0) == 0) why.erase(0, prefix.size());
    if (checked && (r.status == kReplyException || r.status == kReplyOtherFunction)) {
        // An exception comes from a slave, never from the line: the write reached one.
        out.status = WriteStatus::kUnverified;
        out.text = "Acknowledged, but not verified: slave " + std::to_string(w.slaveId) +
                   " refused the read-back of offset " + std::to_string(w.offset) +
                   (why.empty() ? "" : " (" + why + ")");
        return;
    }
    // Whatever is left is a missing or unusable reply, which cannot tell a slave's acknowledgement
    // from the line's echo, so the write does not count as done.
    out.status = WriteStatus::kNotAcknowledged;
    if (checked && (r.status == kReplyExceptionChecksum || why == kChecksumErrorText)) {
        out.text = "Not acknowledged: the reply was the request itself, and reading " + where +
                   " back got no valid reply (" + std::string(kChecksumErrorText) +
                   "): it may have been only the line's echo";
        return;
    }
    out.text = "Not acknowledged: only the line's echo came back (no answer when reading " + where +
               " back)";
}

}  // namespace

WriteRegisterFields WriteFieldsForChannel(ChannelManager& m, int d, int s) {
    WriteRegisterFields f;
    // The indexes are checked before the thread and the slot are fetched with them; a bad pair
    // gives the empty fields.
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
    // The checks run in the order value, slave id, offset and stop at the first that fails, so the
    // warning always belongs to a single field.
    if (!inRange(f.value, -32768, 32767, check.warning,
                 "Please enter an integer between -32768 and 32767") ||
        !inRange(f.slaveId, 1, 247, check.warning, "Please enter the Slave Id between 1 and 247") ||
        !inRange(f.offset, 0, 65535, check.warning, "Please enter the offset between 0 and 65535"))
        return check;
    // With no device chosen, ok stays false and the warning stays empty, which is the silent stop.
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
        outcome.text = w.device + " is not a device of the program";
        return outcome;
    }
    TSeriThread& own = m.thread(d);
    // This test comes before attempted is set and before the port is closed, so polling of the
    // serial device is not interrupted.
    if (w.protocol == kProtocolModbusTcp && own.GetTransport() != kTransportNode) {
        outcome.text = w.device + " is a serial port: Modbus TCP goes to Ethernet nodes only";
        return outcome;
    }
    outcome.attempted = true;
    // The writer opens the same device under the same key, so the device's own thread has to let
    // go of it first.
    if (own.IsPortOpen()) own.ClosePort();

    {
        AcquisitionContext context = m.threadContext();
        // The writer's passes run on a thread of their own, unless the program's passes are
        // driven by hand (tests in virtual time): then the wait below drives them.
        const bool drivenByHand = context.manualPasses;
        context.pendingBudget = nullptr;
        Clock& clock = *context.clock;
        auto writer = std::make_unique<TSeriThread>(context);
        applyStoredSettings(m, m.deviceKey(d), own.GetTransport(), *writer);
        // A Modbus TCP node keeps its framing; any other device takes the chosen one.
        const int protocol =
            own.GetProtocol() == kProtocolModbusTcp ? kProtocolModbusTcp : w.protocol;
        // Must follow applyStoredSettings, which has just set the protocol from the stored record;
        // the one chosen for this write replaces it.
        writer->SetProtocol(protocol);
        writer->SetPortName(m.deviceKey(d));
        writer->SetDeviceIndex(kRegisterWriterIndex);
        writer->SetRunningCount(0);
        writer->SetTimeCritical(false);
        const bool echoLine = protocol != kProtocolModbusTcp && own.EchoHeard();
        DeviceStr_& slot = writer->Slot(0);
        fillWriteSlot(slot, w, protocol, echoLine);
        int walk = -1;
        const auto waitFor = [&](const std::atomic<bool>& flag, unsigned ms) {
            // Milliseconds become clock ticks, multiplied before dividing so that no fraction is
            // lost early: 1500 ms at 10,000,000 ticks a second is 15,000,000 ticks.
            const int64_t deadline = clock.counter() + int64_t(ms) * clock.frequency() / 1000;
            while (!flag.load(std::memory_order_acquire) && clock.counter() < deadline) {
                if (whileWaiting) whileWaiting();
                if (drivenByHand)
                    writer->RunPass(walk);
                else
                    clock.sleepMs(10);
            }
            // The flag is loaded once more after the loop, so an answer that arrives just as the
            // deadline passes still counts.
            return flag.load(std::memory_order_acquire);
        };

        // Remembered so that a message already on the panel before this write is not taken for its
        // result.
        const std::string before = m.messagePanel().get();
        bool acknowledged = false;
        if (!writer->OpenPort()) {
            outcome.text = m.deviceKey(d) + " could not be opened";
        } else {
            acknowledged = waitFor(slot.writeAcknowledged, kWriteTimeOutMs);
            // A Modbus TCP acknowledgement is accepted as it stands, since no serial line is there
            // to echo the request; the other two protocols go on to the read-back.
            if (acknowledged && protocol == kProtocolModbusTcp) {
                outcome.status = WriteStatus::kAcknowledged;
            } else if (acknowledged) {
                // Between two passes, so that no visit meets the slot half refilled.
                writer->HoldPasses();
                fillReadBackSlot(slot, w, protocol);
                writer->ResumePasses();
                writer->Wake();
                // The result of the wait is not used here, because judgeReadBack loads the flag
                // itself. The limit is 1500 + 1000 = 2500 ms.
                waitFor(slot.readBackChecked, kWriteTimeOutMs + kReadBackStartMs);
            }
        }
        slot.active.store(false, std::memory_order_release);
        writer->ClosePort();
        // Judged with the writer paused: a read-back that comes late is not read half written.
        if (acknowledged && protocol != kProtocolModbusTcp) judgeReadBack(slot, w, outcome);
        writer.reset();
        // A text set earlier, such as the failure to open the port, is kept. Otherwise the panel's
        // message is used if it changed during the write and starts with the write channel's name,
        // and the plain time-out text if not.
        if (!acknowledged && outcome.text.empty()) {
            const std::string shown = m.messagePanel().get();
            const std::string prefix = std::string(kWriteChannelName) + " : ";
            outcome.text = shown != before && shown.rfind(prefix, 0) == 0
                               ? shown
                               : "No acknowledgement from slave " + std::to_string(w.slaveId) +
                                     " within " + std::to_string(kWriteTimeOutMs) + " ms";
        }
    }
    // Runs after the block above has ended, when the writer is gone and no longer holds the
    // device. A failed open or a missing acknowledgement also leads here, so polling resumes in
    // those cases too.
    own.OpenPort();
    return outcome;
}

}  // namespace tessarin
