#include "channels/wizard_reading.h"

#include <cmath>

#include "acquisition/node_address.h"
#include "acquisition/reply_result.h"
#include "acquisition/word_order.h"
#include "config/typed_number.h"
#include "config/whole_number.h"

namespace tessarin {

namespace {

// The whole part of a decimal number, cut toward zero; 0 when the text is no number or
// beyond what 64 bits hold (converting it would be undefined).
int64_t wholePart(const std::string& text, char sep) {
    double v = 0;
    if (!parseTypedNumber(text, sep, v) || !(std::fabs(v) < 9.2e18)) return 0;
    return int64_t(std::trunc(v));
}

// About 24.8 days: the longest interval that a signed 32-bit count of milliseconds holds.
constexpr double kMaxReadIntervalMs = 2147483647;

std::string notANumber(const std::string& text) {
    return "'" + text + "' is not a valid floating point value";
}

// A typed number whose whole part lies in [min, max]; false for a text that is no finite
// number.
bool wholePartWithin(const std::string& text, char sep, double min, double max) {
    double v = 0;
    return parseTypedNumber(text, sep, v) && std::isfinite(v) && std::trunc(v) >= min &&
           std::trunc(v) <= max;
}

}  // namespace

std::string MakeDeviceKey(int transport, const std::string& serialPort,
                          const std::string& nodeText) {
    return transport == 1 ? deviceKeyFromNodeText(nodeText) : serialPort;
}

bool IsUsableName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ';') return false;
    return true;
}

WizardCheck CheckWizardFields(const WizardFields& f, const std::string& deviceKey, char sep,
                              bool fromButton) {
    const bool functionChosen = IsFunctionPosition(f.function);
    if (fromButton) {
        // Named in the window's order, so that the first one to fill is the one shown.
        const std::pair<bool, const char*> required[] = {
            {f.channelName.empty(), "ChannelName"},
            {f.groupName.empty(), "GroupName"},
            {f.readInterval.empty(), "ReadInterval"},
            {f.responseTime.empty(), "ResponseTime"},
            {f.timeOut.empty(), "TimeOut"},
            {deviceKey.empty(), "ComPort"},
            {f.slaveId.empty(), "SlaveId"},
            {!functionChosen, "Function"},
            {f.offset.empty(), "Offset"},
        };
        for (const auto& [empty, key] : required)
            if (empty) return {"Please fill required parameters!", "Warning", key};
    }
    const std::pair<const std::string*, const char*> numbers[] = {
        {&f.readInterval, "ReadInterval"},
        {&f.responseTime, "ResponseTime"},
        {&f.timeOut, "TimeOut"},
        {&f.offset, "Offset"},
    };
    for (const auto& [text, key] : numbers) {
        double v = 0;
        if (!parseTypedNumber(*text, sep, v)) return {notANumber(*text), "Error", key};
    }
    // Empty scale fields mean no scaling; anything else must be a number that keeps values
    // finite.
    const std::pair<const std::string*, const char*> scale[] = {
        {&f.scaleFactor, "ScaleFactor"},
        {&f.scaleOffset, "ScaleOffset"},
    };
    for (const auto& [text, key] : scale) {
        double v = 0;
        if (text->empty()) continue;
        if (!parseTypedNumber(*text, sep, v)) return {notANumber(*text), "Error", key};
        if (!std::isfinite(v))
            return {"The scale factor and the scale offset must be finite numbers!", "Warning",
                    key};
    }
    // Out of these ranges a wait inside a pass would last for weeks, and an interval that is
    // no finite number would be read as 0 (polled on every pass).
    double seconds = 0, response = 0, timeOut = 0;
    parseTypedNumber(f.readInterval, sep, seconds);
    parseTypedNumber(f.responseTime, sep, response);
    parseTypedNumber(f.timeOut, sep, timeOut);
    const double intervalMs = seconds * 1000;
    const WizardCheck badInterval{
        "The read interval must be a number of seconds from 0.01 to 2147483!", "Warning",
        "ReadInterval"};
    if (!std::isfinite(intervalMs) || intervalMs > kMaxReadIntervalMs) return badInterval;
    if (fromButton && intervalMs < 10)
        return {"Min interval time is 10 msec!", "Warning", "ReadInterval"};
    if (intervalMs < 0) return badInterval;
    if (!std::isfinite(response) || std::trunc(response) < 1 || std::trunc(response) > 999)
        return {"The response time must be from 1 to 999 ms!", "Warning", "ResponseTime"};
    if (!std::isfinite(timeOut) || std::trunc(timeOut) < 1 || std::trunc(timeOut) > 9999)
        return {"The time-out must be from 1 to 9999 ms!", "Warning", "TimeOut"};
    // A register address goes out in 16 bits: beyond them it would wrap onto another
    // register.
    if (!wholePartWithin(f.offset, sep, 0, 65535))
        return {"The offset must be from 0 to 65535!", "Warning", "Offset"};
    // The slave id goes out in one byte, and 0 is the broadcast address that no slave
    // answers; 248 to 255 stay allowed, since stored files may use them. A text that is no
    // whole number would be polled as slave 1.
    int32_t slaveId = 0;
    if (!f.slaveId.empty() &&
        (!parseWholeNumber(f.slaveId, slaveId) || slaveId < 1 || slaveId > 255))
        return {
            "The slave id must be from 1 to 255: 0 is the broadcast address, which no slave "
            "answers, and a slave id is sent in one byte.",
            "Warning", "SlaveId"};
    // These would otherwise fail half way, after the device's thread was stopped.
    const char* const kIntervals =
        "Please enter the new file interval (min.) and the new folder interval (hr.) as whole "
        "numbers!";
    int32_t minutes = 0, hours = 0;
    if (!parseWholeNumber(f.newFileInterval, minutes))
        return {kIntervals, "Warning", "NewFileInterval"};
    if (!parseWholeNumber(f.newFolderInterval, hours))
        return {kIntervals, "Warning", "NewFolderInterval"};
    if (f.valueFormat < 0 || f.valueFormat > 6)
        return {"Please select a value format!", "Warning", "FormatFloat"};
    if (!IsChannelIoType(f.ioType)) return {"Please select an I/O type!", "Warning", "IOType"};
    if (!functionChosen) return {"Please select a function!", "Warning", "Function"};
    // An order that is none of the list's would decode values that span registers wrongly.
    if (f.wordOrder < 0 || f.wordOrder >= kWordOrderCount)
        return {"Please select a word order!", "Warning", "WordOrder"};
    if (f.commType != 0 && f.commType != 1)
        return {"Please select \"Serial\" or \"TCP/IP\"!", "Warning", "CommType"};
    if (NodeAddress node; f.commType == 1 && !f.node.empty() &&
                          (!parseNodeAddress(f.node, node) || !IsNodeAddressInRange(node)))
        return {"The Ethernet node " + f.node +
                    " is not valid: each number of the IP address must be between 0 and 255, "
                    "and the port number between 1 and 65535.",
                "Warning", "ComPort"};
    // Names become list items, file and folder names.
    if (!IsUsableName(f.channelName))
        return {
            "The channel name \"" + f.channelName +
                "\" cannot be used: it must not be empty, \".\" or \"..\", and must not contain "
                "\";\", \"/\", \"\\\" or control characters.",
            "Warning", "ChannelName"};
    if (f.channelName.size() > kMaxChannelNameBytes)
        return {"The channel name is too long: a channel name may be at most " +
                    std::to_string(kMaxChannelNameBytes) +
                    " characters long (fewer with letters outside A to Z, which take more room), "
                    "as its log files and its channel file are named after it.",
                "Warning", "ChannelName"};
    if (!f.groupName.empty() && !IsUsableName(f.groupName))
        return {"The group name \"" + f.groupName +
                    "\" cannot be used: it must not contain \";\" or control characters.",
                "Warning", "GroupName"};
    return {};
}

ChannelRecord ReadWizardFields(const WizardFields& f, const std::string& deviceKey, int protocol,
                               char sep) {
    ChannelRecord r;
    r.channelName = f.channelName;
    r.groupName = f.groupName;
    r.transport = f.commType;
    r.deviceKey = deviceKey;
    r.responseTime = uint32_t(wholePart(f.responseTime, sep));
    r.timeOut = uint32_t(wholePart(f.timeOut, sep));
    double seconds = 0;
    parseTypedNumber(f.readInterval, sep, seconds);
    r.readInterval = uint32_t(int64_t(std::trunc(seconds * 1000)));
    r.newFileInterval = wholeNumberOr(f.newFileInterval, 0);
    r.newFolderInterval = wholeNumberOr(f.newFolderInterval, 0);
    r.title = f.title;
    r.slaveId = uint8_t(wholeNumberOr(f.slaveId, 1));
    r.functionCode = IsFunctionPosition(f.function) ? kFunctionCodes[f.function] : 3;
    r.offset = int32_t(wholePart(f.offset, sep));
    r.logDirectory = f.directory;
    r.ioType = uint8_t(f.ioType < 0 ? 0 : f.ioType);
    r.protocol = uint8_t(protocol);
    r.wordOrder = uint8_t(f.wordOrder >= 0 && f.wordOrder < kWordOrderCount ? f.wordOrder : 0);
    r.quantity = RegistersOf(r.ioType);
    r.replyLength = ReplyLengthFor(protocol, r.functionCode, r.quantity);
    if (!parseTypedNumber(f.scaleFactor, sep, r.scale.factor)) r.scale.factor = 1;
    if (!parseTypedNumber(f.scaleOffset, sep, r.scale.offset)) r.scale.offset = 0;
    return r;
}

}  // namespace tessarin
