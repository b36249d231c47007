// The settings records the serial and node dialogs write, read back by start-up loading, and
// the node fields a key could never connect with.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "comms/device_settings.h"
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

}  // namespace
}  // namespace tessarin
