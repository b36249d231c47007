#pragma once
#include <functional>
#include <string>

namespace tessarin {

class ChannelManager;

// What the write dialog's fields hold, as typed.
struct WriteRegisterFields {
    std::string device;  // a port name or a node's device key
    std::string slaveId;
    std::string offset;
    std::string value;
    int protocol = 0;  // 0 Modbus RTU, 1 Modbus ASCII, 2 Modbus TCP (nodes only)
};

// What opening the dialog for a channel fills in: its slave id, its device and that device's
// protocol; offset and value stay empty. Empty fields for a slot that does not exist.
WriteRegisterFields WriteFieldsForChannel(ChannelManager& manager, int device, int slot);
// The same for the channel the wizard shows, as far as it is entered: its slave id and device,
// with the device's protocol when the program has the device, else Modbus RTU.
WriteRegisterFields WriteFieldsForWizard(ChannelManager& manager);

// The outcome of the field checks: `ok`, or the warning to show (empty: stop silently).
struct WriteFieldCheck {
    bool ok = false;
    std::string warning;
};
WriteFieldCheck CheckWriteFields(const WriteRegisterFields& fields);

// One register to write with function 6.
struct RegisterWrite {
    std::string device;
    int slaveId = 1;
    int offset = 0;
    int value = 0;  // -32768..32767, sent as its 16-bit two's complement
    int protocol = 0;
};

// The write the checked fields describe: a text that is not a number counts as 1.
RegisterWrite RegisterWriteFrom(const WriteRegisterFields& fields);

// What a write is known to have done. A Modbus RTU or ASCII acknowledgement is byte for byte
// the request, so on a line that may hear itself it proves nothing until the register is
// read back.
enum class WriteStatus {
    kNotAcknowledged,  // refused, unanswered, or only the line's echo came back
    kAcknowledged,     // by the slave: Modbus TCP, or read back equal to the value written
    kReadBackDiffers,  // acknowledged, but the register reads back another value (a warning)
    kUnverified,       // acknowledged, but the slave refused the read-back (a warning)
};

struct RegisterWriteOutcome {
    bool attempted = false;  // false: the device is unknown, nothing was sent
    WriteStatus status = WriteStatus::kNotAcknowledged;
    // Why it was not acknowledged, or the warning; empty when acknowledged.
    std::string text;
    bool readBack = false;  // the register was read back...
    int readBackValue = 0;  // ...with this value, as a signed 16-bit number
    bool acknowledged() const { return status == WriteStatus::kAcknowledged; }
    bool warning() const {
        return status == WriteStatus::kReadBackDiffers || status == WriteStatus::kUnverified;
    }
};

constexpr unsigned kWriteTimeOutMs = 1500;

// Writes the register through a register-writing thread of its own, with the device's stored
// settings, while the device's own thread is paused; the device's thread is opened again
// afterwards, whether or not it was open before. Modbus TCP to a serial port is refused
// before anything is touched. `whileWaiting` runs every 10 ms of the wait
// (the window repaints there). Acknowledged only by this request's own echo from the slave,
// and in Modbus RTU or ASCII only once the register reads back (function 3) what was
// written. With the program's threads driven by hand (tests), the wait drives the writer's
// passes.
RegisterWriteOutcome WriteSingleRegister(ChannelManager& manager, const RegisterWrite& write,
                                         const std::function<void()>& whileWaiting = {});

}  // namespace tessarin
