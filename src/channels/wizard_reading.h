#pragma once
#include <string>

#include "channels/channel_record.h"
#include "channels/wizard_fields.h"

namespace tessarin {

// Device key of the wizard's choice: the serial port name, or the node text rewritten as
// "%03d.%03d.%03d.%03d:%05d" (empty when the node text does not hold five numbers).
std::string MakeDeviceKey(int transport, const std::string& serialPort,
                          const std::string& nodeText);

// Checks "Start Logging" makes before anything changes; the text to show, or empty when the
// fields can be started. `fromButton` adds the checks of a start by the user (required
// fields, the 10 ms minimum); every start refuses what would break files or fail half way.
struct WizardCheck {
    std::string message;
    std::string title;
    // The channel file key of the field at fault ("ComPort" for the port or the node): every
    // refusal names the one field it is about, for the window to take the user there.
    std::string key = {};
    bool ok() const { return message.empty(); }
};
WizardCheck CheckWizardFields(const WizardFields& fields, const std::string& deviceKey,
                              char decimalSeparator, bool fromButton);

// The longest channel name, in bytes: its data logs ("name_4294967295.txt"), its error log
// and its channel file while it is written (".chn" and a temporary suffix) must stay
// within the 255 bytes a file name may have.
constexpr size_t kMaxChannelNameBytes = 200;

// A channel or group name that can become a file name and a list item.
bool IsUsableName(const std::string& name);

// The working channel record from the wizard's fields (the fields must have passed the
// checks); `protocol` is the device thread's.
ChannelRecord ReadWizardFields(const WizardFields& fields, const std::string& deviceKey,
                               int protocol, char decimalSeparator);

}  // namespace tessarin
