/*
 * Checks that a started channel's slot turns back into what the wizard shows. The slot holds
 * numbers and padded text; the fill function gets it with a decimal separator, and the resulting
 * texts and list positions are compared. The last test takes the logging page alone, whose value
 * format the slot keeps as text.
 */
#include "channels/slot_fields.h"

#include <gtest/gtest.h>

#include "acquisition/reply_result.h"
#include "acquisition/word_order.h"

namespace tessarin {
namespace {

// A slot holds atomics and is filled in place.
void fillNodeSlot(DeviceStr_& s) {
    s.transport = 1;
    s.deviceKey = "192.168.001.010:00502";
    s.channelName = "Flow";
    s.groupName = "Plant";
    s.readInterval = 70;
    s.responseTime = 20;
    s.timeOut = 300;
    s.slaveId = 248;
    s.functionCode = 4;
    s.offset = 65535;
    s.ioType = 4;
    s.valueFormatIndex = "3";
    s.newFileInterval = 60;
    s.newFolderInterval = 24;
    s.title = "Litres";
    s.logDirectory = "/data/log";
}

TEST(SlotFields, AStartedChannelReadsBackAsItsWizardFields) {
    WizardFields f;
    f.comPort = "COM1";  // left for a node channel
    DeviceStr_ node;
    fillNodeSlot(node);
    node.scale = {0.1, -273.15};
    // Padding in the device key is dropped, so 001.010:00502 ends as 1.10:502. The interval goes
    // from milliseconds to seconds with three decimals: 70 becomes 0,070.
    FillWizardFromSlot(node, ',', f);
    EXPECT_EQ(f.commType, 1);
    EXPECT_EQ(f.node, "192.168.1.10:502");
    EXPECT_EQ(f.comPort, "COM1");
    EXPECT_EQ(f.readInterval, "0,070");
    EXPECT_EQ(f.responseTime, "20");
    EXPECT_EQ(f.timeOut, "300");
    EXPECT_EQ(f.slaveId, "248");
    // A position in the wizard's list, not the function code: 4 gives 2 here, and further down 1
    // gives 0 and 2 gives 3.
    EXPECT_EQ(f.function, 2);
    EXPECT_EQ(f.offset, "65535");
    EXPECT_EQ(f.ioType, 4);
    EXPECT_EQ(f.scaleFactor, "0,1");
    EXPECT_EQ(f.scaleOffset, "-273,15");
    EXPECT_EQ(f.valueFormat, 3);
    EXPECT_EQ(f.newFileInterval, "60");
    EXPECT_EQ(f.title, "Litres");
    EXPECT_EQ(f.directory, "/data/log");

    DeviceStr_ serial;
    fillNodeSlot(serial);
    serial.transport = 0;
    serial.deviceKey = "/dev/ttyUSB0";
    serial.functionCode = 1;
    // Fills the same f again, so texts left by the node channel, such as the factor 0,1, have to
    // be overwritten even where the new value is empty.
    FillWizardFromSlot(serial, '.', f);
    EXPECT_EQ(f.commType, 0);
    EXPECT_EQ(f.comPort, "/dev/ttyUSB0");
    EXPECT_EQ(f.function, 0);
    EXPECT_EQ(f.scaleFactor, "");  // unscaled: the wizard shows the defaults
    EXPECT_EQ(f.scaleOffset, "");

    serial.functionCode = 2;
    serial.ioType = kF64;
    serial.wordOrder = kWordsDCBA;
    FillWizardFromSlot(serial, '.', f);
    EXPECT_EQ(f.function, 3);
    EXPECT_EQ(f.ioType, 8);
    EXPECT_EQ(f.wordOrder, 3);
}

TEST(SlotFields, LoggingPageValueFormatFromTheSlotsText) {
    // Text that is no number gives position 0, but -1 comes through unchanged, so the result can
    // lie outside the list.
    const std::pair<const char*, int> cases[] = {{"0", 0}, {"6", 6}, {"x", 0}, {"", 0}, {"-1", -1}};
    for (const auto& [text, position] : cases) {
        DeviceStr_ s;
        fillNodeSlot(s);
        s.valueFormatIndex = text;
        WizardFields f;
        FillLoggingPageFromSlot(s, f);
        EXPECT_EQ(f.valueFormat, position) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace tessarin
