// The settings records the serial and node dialogs write, read back by start-up loading, and
// the node fields a key could never connect with.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "channels/node_choices.h"
#include "comms/device_settings.h"
#include "comms/register_write.h"
#include "config/list_value.h"
#include "support/manager_fixture.h"

namespace tessarin {
namespace {

using namespace test;

struct DeviceSettings : ManagerFixture {
    std::string conf() const {
        std::ifstream in(paths().confFile, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(DeviceSettings, SerialRecordIsWrittenAndLoadedAtTheNextStart) {
    std::string message;
    busyPorts.insert(kPort);
    EXPECT_EQ(SerialDeviceFor(*mgr, kPort, message), -1);
    EXPECT_EQ(message, std::string(kPort) + " is probably using by another application!");
    EXPECT_EQ(mgr->deviceCount(), 0);
    busyPorts.clear();

    const int d = SerialDeviceFor(*mgr, kPort, message);
    ASSERT_EQ(d, 0);
    const SerialSettingsFields defaults = SerialFieldsOf(mgr->thread(d), kPort);
    EXPECT_EQ(defaults.baudRate, "9600");
    EXPECT_EQ(defaults.byteSize, "8");
    EXPECT_EQ(defaults.parity, 0);
    EXPECT_EQ(defaults.stopBits, 0);
    EXPECT_EQ(defaults.protocol, 0);
    EXPECT_EQ(conf().find("Set"), std::string::npos);  // nothing stored before OK

    // A text that is not a number stops OK before the record.
    EXPECT_EQ(ApplySerialSettings(*mgr, {kPort, "fast", "8", 2, 0, 1}),
              "'fast' is not a valid integer value");
    EXPECT_EQ(conf().find("Set"), std::string::npos);

    EXPECT_EQ(ApplySerialSettings(*mgr, {kPort, "19200", "8", 2, 0, 1}), "");
    EXPECT_NE(conf().find(std::string("Set") + kPort + "=0;19200;8;2;0;1;"), std::string::npos)
        << conf();

    ASSERT_TRUE(WriteListValue(paths().confFile, "DEVICES", {kPort}));
    make();
    mgr->FormCreate();
    ASSERT_EQ(mgr->deviceCount(), 1);
    const SerialSettingsFields loaded = SerialFieldsOf(mgr->thread(0), kPort);
    EXPECT_EQ(loaded.baudRate, "19200");
    EXPECT_EQ(loaded.parity, 2);
    EXPECT_EQ(loaded.protocol, 1);
}

// Each setting reopens an open line with what was applied so far, in the dialog's order; the
// protocol needs no reopen.
TEST_F(DeviceSettings, OkReopensAnOpenPortOncePerSettingInOrder) {
    std::vector<SerialSettings> opens;
    const auto attach = lines.onCreate;
    lines.onCreate = [&](FakeLine& line, const std::string& name) {
        attach(line, name);
        opens.push_back(lines.serialSettings[name]);
    };
    std::string message;
    const int d = SerialDeviceFor(*mgr, kPort, message);
    ASSERT_EQ(d, 0);
    ASSERT_TRUE(mgr->thread(d).OpenPort());
    opens.clear();

    EXPECT_EQ(ApplySerialSettings(*mgr, {kPort, "19200", "7", 2, 2, 1}), "");
    const SerialSettings expected[] = {
        {19200, 8, 0, 0}, {19200, 7, 0, 0}, {19200, 7, 2, 0}, {19200, 7, 2, 2}};
    ASSERT_EQ(opens.size(), std::size(expected));
    for (size_t i = 0; i < opens.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(opens[i].baudRate, expected[i].baudRate);
        EXPECT_EQ(opens[i].dataBits, expected[i].dataBits);
        EXPECT_EQ(opens[i].parity, expected[i].parity);
        EXPECT_EQ(opens[i].stopBits, expected[i].stopBits);
    }
    EXPECT_TRUE(mgr->thread(d).IsPortOpen());
    EXPECT_TRUE(lines.lines[kPort]->opened);
    EXPECT_EQ(mgr->thread(d).GetProtocol(), 1);
    EXPECT_NE(conf().find(std::string("Set") + kPort + "=0;19200;7;2;2;1;"), std::string::npos);

    // A closed port stays closed: the settings wait for its next open.
    mgr->thread(d).ClosePort();
    opens.clear();
    EXPECT_EQ(ApplySerialSettings(*mgr, {kPort, "9600", "8", 0, 0, 0}), "");
    EXPECT_TRUE(opens.empty());
    EXPECT_FALSE(mgr->thread(d).IsPortOpen());
}

TEST_F(DeviceSettings, BaudRatesTheLineCannotTakeAreNotOffered) {
    std::set<uint32_t> refused;
    bool opens = true;
    const auto attach = lines.onCreate;
    lines.onCreate = [&](FakeLine& line, const std::string& name) {
        attach(line, name);
        line.refusedBaudRates = refused;
        line.openResult = opens;
    };
    const std::vector<std::string> all = {"110",  "300",   "1200",  "2400",  "4800",
                                          "9600", "19200", "38400", "57600", "115200"};
    EXPECT_EQ(OfferedBaudRates(*mgr, kPort), all);  // no device yet: nothing to ask

    std::string message;
    const int d = SerialDeviceFor(*mgr, kPort, message);
    ASSERT_EQ(d, 0);
    refused = {110, 57600, 115200};
    const std::vector<std::string> taken = {"300",  "1200",  "2400", "4800",
                                            "9600", "19200", "38400"};
    // A closed line is opened for the question and closed again.
    EXPECT_EQ(OfferedBaudRates(*mgr, kPort), taken);
    EXPECT_FALSE(mgr->thread(d).IsPortOpen());
    EXPECT_FALSE(lines.lines[kPort]->opened);

    // An open line is asked between two passes and stays open.
    ASSERT_TRUE(mgr->thread(d).OpenPort());
    EXPECT_EQ(OfferedBaudRates(*mgr, kPort), taken);
    EXPECT_TRUE(mgr->thread(d).IsPortOpen());
    mgr->thread(d).ClosePort();

    // A line that tells nothing leaves the whole list.
    refused = {110, 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    EXPECT_EQ(OfferedBaudRates(*mgr, kPort), all);
    refused = {110};
    opens = false;
    EXPECT_EQ(OfferedBaudRates(*mgr, kPort), all);
}

TEST_F(DeviceSettings, NodeRecordsAndRefusals) {
    using R = NodeConfirmation;
    NodeConfirmation c = ConfirmNodeSettings(*mgr, {{"192", "168", "1", "10"}, "502", 0});
    EXPECT_EQ(c.result, R::kCreated);
    EXPECT_EQ(c.nodeText, "192.168.1.10:502");
    ASSERT_EQ(mgr->deviceCount(), 1);
    EXPECT_EQ(mgr->deviceKey(0), "192.168.001.010:00502");
    EXPECT_NE(conf().find("Set192.168.001.010:00502=1;0;"), std::string::npos) << conf();

    // The same node with leading zeros and ASCII: no new device, the protocol changes.
    c = ConfirmNodeSettings(*mgr, {{"192", "168", "001", "010"}, "502", 1});
    EXPECT_EQ(c.result, R::kUpdated);
    // ... and the wizard takes the node all the same, for a second channel on it.
    EXPECT_EQ(c.nodeText, "192.168.001.010:502");
    EXPECT_EQ(mgr->deviceCount(), 1);
    EXPECT_EQ(mgr->thread(0).GetProtocol(), 1);
    EXPECT_NE(conf().find("Set192.168.001.010:00502=1;1;"), std::string::npos) << conf();

    const char* kAddress = "Please enter each number of the IP address between 0 and 255";
    const char* kPortText = "Please enter the port number between 1 and 65535";
    struct Case {
        NodeSettingsFields fields;
        R::Result result;
        const char* message;
    };
    const Case cases[] = {
        {{{"10", "0", "0", "1"}, "", 0}, R::kNothing, ""},
        {{{"10", "", "0", "1"}, "502", 0}, R::kNothing, ""},
        {{{"10", "0", "0", "1"}, "502", -1}, R::kNothing, ""},
        {{{"10", "0", "0", "256"}, "502", 0}, R::kRefused, kAddress},
        {{{"999", "0", "0", "1"}, "502", 0}, R::kRefused, kAddress},
        {{{"10", "0", "0", "1"}, "0", 0}, R::kRefused, kPortText},
        {{{"10", "0", "0", "1"}, "65536", 0}, R::kRefused, kPortText},
    };
    for (const Case& k : cases) {
        c = ConfirmNodeSettings(*mgr, k.fields);
        EXPECT_EQ(c.result, k.result) << k.fields.address[3] << ":" << k.fields.port;
        EXPECT_EQ(c.message, k.message) << k.fields.address[3] << ":" << k.fields.port;
    }
    EXPECT_EQ(mgr->deviceCount(), 1);
}

// The wizard offers the nodes the program has, and no serial port among them.
TEST_F(DeviceSettings, KnownNodesAreOfferedInTheOrderOfTheirNumbers) {
    for (const char* node : {"10.0.0.10:502", "10.0.0.2:15022", "9.255.0.1:502", "10.0.0.2:502"})
        ASSERT_GE(mgr->AddNodeDevice(node, 0), 0) << node;
    std::string message;
    ASSERT_GE(SerialDeviceFor(*mgr, kPort, message), 0) << message;
    EXPECT_EQ(NodeChoices(*mgr), (std::vector<std::string>{"9.255.0.1:502", "10.0.0.2:502",
                                                           "10.0.0.2:15022", "10.0.0.10:502"}));
}

// A node confirmed with Modbus TCP is stored as protocol 2, shown so again by "Conf.", and a
// channel started on it through the wizard is polled in Modbus TCP.
TEST_F(DeviceSettings, ModbusTcpNodeIsStoredShownAndPolled) {
    const NodeSettingsFields fresh = NewNodeFields();
    EXPECT_EQ(fresh.port, "502");
    EXPECT_EQ(fresh.protocol, 0);

    const NodeConfirmation c = ConfirmNodeSettings(*mgr, {{"127", "0", "0", "1"}, "15022", 2});
    ASSERT_EQ(c.result, NodeConfirmation::kCreated);
    EXPECT_NE(conf().find("Set127.000.000.001:15022=1;2;"), std::string::npos) << conf();

    NodeSettingsFields shown;
    ASSERT_TRUE(NodeFieldsFor(*mgr, c.nodeText, shown));
    EXPECT_EQ(shown.protocol, 2);
    EXPECT_EQ(shown.port, "15022");
    EXPECT_EQ(mgr->deviceCount(), 1);

    WizardFields f = fields("M", "Net", 10, 1);
    f.commType = 1;
    f.node = c.nodeText;
    start(f);
    poll(1200);
    ASSERT_EQ(mgr->mainList().rows().size(), 1u);
    EXPECT_EQ(mgr->mainList().rows()[0].value, "42");

    // The write dialog opened for this channel, from its chart window or the wizard.
    for (const WriteRegisterFields& w :
         {WriteFieldsForChannel(*mgr, 0, 0), WriteFieldsForWizard(*mgr)}) {
        EXPECT_EQ(w.device, "127.000.000.001:15022");
        EXPECT_EQ(w.slaveId, "1");
        EXPECT_EQ(w.protocol, 2);
        EXPECT_EQ(w.offset, "");
    }
    // A channel still being entered, on a port the program has no device for yet.
    mgr->wizard() = fields("New");
    mgr->wizard().slaveId = "17";
    const WriteRegisterFields typed = WriteFieldsForWizard(*mgr);
    EXPECT_EQ(typed.device, kPort);
    EXPECT_EQ(typed.slaveId, "17");
    EXPECT_EQ(typed.protocol, 0);

    // "Conf." of a node the program does not know yet makes its device, with Modbus RTU.
    ASSERT_TRUE(NodeFieldsFor(*mgr, "10.0.0.9:1502", shown));
    EXPECT_EQ(shown.protocol, 0);
    EXPECT_EQ(shown.address[3], "9");
    EXPECT_EQ(mgr->deviceCount(), 2);
    EXPECT_FALSE(NodeFieldsFor(*mgr, "not a node", shown));
}

TEST_F(DeviceSettings, ModbusTcpWriteToASerialPortIsRefusedUntouched) {
    std::string message;
    const int d = SerialDeviceFor(*mgr, kPort, message);
    ASSERT_TRUE(mgr->thread(d).OpenPort());
    const FakeLine* line = lines.lines[kPort];
    RegisterWrite w;
    w.device = kPort;
    w.protocol = 2;
    const RegisterWriteOutcome out = WriteSingleRegister(*mgr, w);
    EXPECT_FALSE(out.attempted);
    EXPECT_EQ(out.text, std::string(kPort) +
                            " is a serial port: Modbus TCP goes to Ethernet "
                            "nodes only");
    EXPECT_TRUE(mgr->thread(d).IsPortOpen());
    EXPECT_EQ(lines.lines[kPort], line);  // never closed and opened again
    EXPECT_TRUE(line->writes.empty());
}

}  // namespace
}  // namespace tessarin

namespace tessarin {
namespace {

using namespace test;

// The merge setting is a device-file line of its own, written by both dialogs, read back at
// the next start; a device without the line, as every device stored before, reads alone.
TEST_F(DeviceSettings, MergeLineIsStoredAndLoadedAndItsAbsenceIsOff) {
    std::string message;
    const int d = SerialDeviceFor(*mgr, kPort, message);
    ASSERT_EQ(d, 0);
    EXPECT_EQ(SerialFieldsOf(mgr->thread(d), kPort).mergeGap, kNewDeviceMergeGap);
    const std::string line = std::string("Merge") + kPort + "=";
    const struct {
        int gap;
        const char* stored;  // nullptr: no line
    } applied[] = {{5, "5"}, {0, "0"}, {16, "16"}, {kMergeOff, nullptr}};
    for (const auto& c : applied) {
        SerialSettingsFields f{kPort, "9600", "8", 0, 0, 0};
        f.mergeGap = c.gap;
        ASSERT_EQ(ApplySerialSettings(*mgr, f), "");
        const size_t at = conf().find(line);
        if (!c.stored) {
            EXPECT_EQ(at, std::string::npos) << conf();
        } else {
            EXPECT_NE(conf().find(line + c.stored + "\r\n"), std::string::npos) << conf();
        }
        EXPECT_EQ(mgr->thread(d).GetMergeGap(), c.gap);
    }

    const struct {
        const char* fileLine;  // "": none
        int loaded;
        bool reported;
    } stored[] = {
        {"", kMergeOff, false},  {"8", 8, false},         {"0", 0, false},        {"16", 16, false},
        {"17", kMergeOff, true}, {"-1", kMergeOff, true}, {"x", kMergeOff, true},
    };
    for (const auto& c : stored) {
        std::string text =
            std::string("DEVICES=") + kPort + ";\r\nSet" + kPort + "=0;9600;8;0;0;0;\r\n";
        if (*c.fileLine) text += line + c.fileLine + "\r\n";
        writeFile(paths().confFile, text);
        make();
        mgr->FormCreate();
        ASSERT_EQ(mgr->deviceCount(), 1);
        EXPECT_EQ(mgr->thread(0).GetMergeGap(), c.loaded) << c.fileLine;
        bool mentioned = false;
        for (const auto& m : views.messages) mentioned |= m.find(line) != std::string::npos;
        EXPECT_EQ(mentioned, c.reported) << c.fileLine;
        views.messages.clear();
    }
}

TEST_F(DeviceSettings, NewNodesMergeAndTheNodeDialogShowsAndStoresIt) {
    EXPECT_EQ(NewNodeFields().mergeGap, kNewDeviceMergeGap);
    NodeSettingsFields f{{"10", "0", "0", "1"}, "502", 0};
    ASSERT_EQ(ConfirmNodeSettings(*mgr, f).result, NodeConfirmation::kCreated);
    EXPECT_NE(conf().find("Merge010.000.000.001:00502=8\r\n"), std::string::npos) << conf();
    f.mergeGap = 3;
    ASSERT_EQ(ConfirmNodeSettings(*mgr, f).result, NodeConfirmation::kUpdated);
    NodeSettingsFields shown;
    ASSERT_TRUE(NodeFieldsFor(*mgr, "10.0.0.1:502", shown));
    EXPECT_EQ(shown.mergeGap, 3);
    EXPECT_NE(conf().find("Merge010.000.000.001:00502=3\r\n"), std::string::npos) << conf();
    // A node the wizard makes merges as well.
    ASSERT_GE(mgr->AddNodeDevice("10.0.0.2:502", 0), 0);
    EXPECT_EQ(mgr->thread(1).GetMergeGap(), kNewDeviceMergeGap);
}

}  // namespace
}  // namespace tessarin
