// A Modbus RTU or ASCII acknowledgement is a copy of the request, which a line that hears
// itself returns with no slave behind it; only reading the register back tells them apart.
// The device has no channels, so its polling has never learned that its line echoes.
#include <gtest/gtest.h>

#include <functional>

#include "acquisition/modbus_ascii.h"
#include "acquisition/modbus_rtu.h"
#include "acquisition/polling_fixture.h"
#include "acquisition/reply_fixture.h"
#include "comms/device_settings.h"
#include "comms/register_write.h"
#include "support/manager_fixture.h"

namespace tessarin {
namespace {

using namespace test;

struct WriteReadBack : ManagerFixture {
    RegisterWriteOutcome write(const std::string& device, int protocol, int offset, int value) {
        RegisterWrite w;
        w.device = device;
        w.slaveId = 1;
        w.offset = offset;
        w.value = value;
        w.protocol = protocol;
        return WriteSingleRegister(*mgr, w);
    }
    // Every new line behaves so, and what is sent on it is kept in `sent`.
    void recordLines(const std::function<void(FakeLine&)>& behaviour) {
        sent.clear();
        lines.onCreate = [this, behaviour](FakeLine& line, const std::string&) {
            behaviour(line);
            line.onWrite = [this, slave = line.onWrite](const std::vector<uint8_t>& bytes,
                                                        FakeLine& l) {
                sent.insert(sent.end(), bytes.begin(), bytes.end());
                if (slave) slave(bytes, l);
            };
        };
    }
    std::vector<uint8_t> sent;
};

// Function 3, one register of slave 1, framed as the write was.
std::vector<uint8_t> readRequest(int protocol, int offset) {
    DeviceStr_ s;
    setRequest(s, 1, 3, uint32_t(offset), 1);
    if (protocol == kProtocolAscii) {
        s.requestCheck = AsciiRequestCheck(1, 3, uint32_t(offset), 1);
        const auto frame = BuildAsciiRequest(s);
        return {frame.begin(), frame.end()};
    }
    s.requestCheck = RtuRequestCheck(1, 3, uint32_t(offset), 1);
    const auto frame = BuildRtuRequest(s);
    return {frame.begin(), frame.end()};
}

// What the line does with each request the writer sends.
using LineBehaviour = std::function<void(FakeLine&)>;

void echoOnly(FakeLine& line) {
    line.onWrite = [](const std::vector<uint8_t>& request, FakeLine& l) { l.arrive(0, request); };
}

// Acknowledges the write with its copy and refuses every read with ILLEGAL FUNCTION.
void refusesReads(FakeLine& line) {
    line.onWrite = [](const std::vector<uint8_t>& request, FakeLine& l) {
        if (request[1] == 6)
            l.arrive(5, request);
        else
            l.arrive(5, rtuReply({request[0], uint8_t(request[1] | 0x80), 1}));
    };
}

TEST_F(WriteReadBack, TheReadBackSaysWhatTheAcknowledgementProved) {
    SimResponder rtuSlave{clock, SimFraming::Rtu};
    SimFaults echo;
    echo.echo = true;
    SimResponder halfDuplexRtu{clock, SimFraming::Rtu, {1, 2}, echo};
    SimResponder halfDuplexAscii{clock, SimFraming::Ascii, {1, 2}, echo};
    constexpr int kScratch = 100;  // keeps what is written
    constexpr int kRamp = 1;       // the simulated slave's ramp moves on at once
    struct Case {
        const char* what;
        LineBehaviour line;
        int protocol;
        int offset;
        int value;
        WriteStatus status;
        const char* text;  // a part of it; "" for none
    };
    const Case cases[] = {
        {"RTU: the line's echo alone", echoOnly, kProtocolRtu, kScratch, -5,
         WriteStatus::kNotAcknowledged, "only the line's echo came back"},
        // The echo of the read-back carries no value: it would read back as 0.
        {"RTU: the line's echo alone, writing 0", echoOnly, kProtocolRtu, kScratch, 0,
         WriteStatus::kNotAcknowledged, "only the line's echo came back"},
        {"ASCII: the line's echo alone", echoOnly, kProtocolAscii, kScratch, -5,
         WriteStatus::kNotAcknowledged, "only the line's echo came back"},
        {"RTU: a slave that keeps the value", [&](FakeLine& l) { rtuSlave.attach(l); },
         kProtocolRtu, kScratch, -5, WriteStatus::kAcknowledged, ""},
        {"RTU: a slave behind a line that echoes", [&](FakeLine& l) { halfDuplexRtu.attach(l); },
         kProtocolRtu, kScratch, -5, WriteStatus::kAcknowledged, ""},
        {"ASCII: a slave behind a line that echoes",
         [&](FakeLine& l) { halfDuplexAscii.attach(l); }, kProtocolAscii, kScratch, -5,
         WriteStatus::kAcknowledged, ""},
        {"RTU: the register reads back another value", [&](FakeLine& l) { rtuSlave.attach(l); },
         kProtocolRtu, kRamp, -5, WriteStatus::kReadBackDiffers, "reads back "},
        {"RTU: the slave refuses the read-back", refusesReads, kProtocolRtu, kScratch, -5,
         WriteStatus::kUnverified, "(ILLEGAL FUNCTION)"},
    };
    std::string message;
    const int d = SerialDeviceFor(*mgr, kPort, message);
    ASSERT_EQ(d, 0) << message;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recordLines(c.line);
        const RegisterWriteOutcome out = write(kPort, c.protocol, c.offset, c.value);
        EXPECT_TRUE(out.attempted);
        EXPECT_EQ(out.status, c.status) << out.text;
        EXPECT_NE(out.text.find(c.text), std::string::npos) << out.text;
        EXPECT_EQ(out.text.empty(), c.status == WriteStatus::kAcknowledged) << out.text;
        // A value only when one was read; the one written when it was read back equal.
        const bool valueRead =
            c.status == WriteStatus::kAcknowledged || c.status == WriteStatus::kReadBackDiffers;
        EXPECT_EQ(out.readBack, valueRead);
        if (valueRead) {
            EXPECT_EQ(out.readBackValue == c.value, c.status == WriteStatus::kAcknowledged);
        }
        // The last request was the read-back of the written register.
        const std::vector<uint8_t> read = readRequest(c.protocol, c.offset);
        ASSERT_GE(sent.size(), read.size());
        EXPECT_EQ(std::vector<uint8_t>(sent.end() - std::ptrdiff_t(read.size()), sent.end()), read);
        EXPECT_TRUE(mgr->thread(d).IsPortOpen());
    }
}

// Modbus TCP tells the slave's reply from anything the line returns: no read-back.
TEST_F(WriteReadBack, ModbusTcpNeedsNoReadBack) {
    const NodeConfirmation c = ConfirmNodeSettings(*mgr, {{"127", "0", "0", "1"}, "15022", 2});
    ASSERT_EQ(c.result, NodeConfirmation::kCreated);
    recordLines([this](FakeLine& line) { mbap.attach(line); });
    const RegisterWriteOutcome out = write(mgr->deviceKey(0), kProtocolModbusTcp, 100, 7);
    EXPECT_TRUE(out.acknowledged()) << out.text;
    EXPECT_FALSE(out.readBack);
    ASSERT_EQ(sent.size(), 12u);  // the write alone
    EXPECT_EQ(sent[7], 6);        // its function byte behind the MBAP header
}

}  // namespace
}  // namespace tessarin
