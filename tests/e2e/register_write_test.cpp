// Writing one holding register through a device while its channels poll: read back through
// the channel, refused by a silent slave, and never acknowledged by a line's own echo, which
// only reading the register back tells from the slave's acknowledgement.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "acquisition/node_address.h"
#include "comms/register_write.h"
#include "config/list_value.h"
#include "echo_proxy.h"
#include "slave_line.h"
#include "support/headless_process.h"

namespace tessarin {
namespace {

using namespace test;

RegisterWrite registerWrite(ChannelManager& m, int slave, int offset, int value, Framing f) {
    RegisterWrite w;
    w.device = m.deviceKey(0);
    w.slaveId = slave;
    w.offset = offset;
    w.value = value;
    w.protocol = f == Framing::Ascii ? kProtocolAscii : kProtocolRtu;
    return w;
}

class RegisterWriting : public SlaveLine, public ::testing::WithParamInterface<LineKind> {
protected:
    void SetUp() override {
        if (const std::string why = lineUnavailable(GetParam()); !why.empty()) GTEST_SKIP() << why;
        bringUp(GetParam());
    }
    void TearDown() override { rig.destroy(); }
};

TEST_P(RegisterWriting, WrittenValueIsReadBackAndTheChannelPollsOn) {
    ASSERT_NO_FATAL_FAILURE(rig.start(rig.channel("Setpoint", {1, kReadHolding, 9, kS16, 0})));
    ASSERT_TRUE(rig.waitFor([&] { return rig.value("Setpoint") == "7"; }, 10'000));

    // A negative value goes out as its two's complement and reads back as S16.
    const RegisterWriteOutcome out = WriteSingleRegister(
        rig.mgr(), registerWrite(rig.mgr(), 1, 9, -5, kind.framing), [&] { rig.drain(); });
    EXPECT_TRUE(out.attempted);
    EXPECT_TRUE(out.acknowledged()) << out.text;
    EXPECT_TRUE(rig.mgr().thread(0).IsPortOpen());
    EXPECT_TRUE(rig.waitFor([&] { return rig.value("Setpoint") == "-5"; }, 10'000))
        << rig.value("Setpoint");
}

TEST_P(RegisterWriting, SilentSlaveIsRefusedAfterTheTimeOutAndPollingResumes) {
    ASSERT_NO_FATAL_FAILURE(rig.start(rig.channel("Setpoint", {1, kReadHolding, 9, kU16, 0})));
    ASSERT_TRUE(rig.waitFor([&] { return rig.points("Setpoint") >= 1; }, 10'000));

    const auto began = std::chrono::steady_clock::now();
    const RegisterWriteOutcome out = WriteSingleRegister(
        rig.mgr(), registerWrite(rig.mgr(), 9, 9, 100, kind.framing), [&] { rig.drain(); });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_FALSE(out.acknowledged());
    EXPECT_FALSE(out.text.empty());
    // The wait ends at its 1.5 s deadline: not before it, and not much after.
    EXPECT_GE(seconds, 1.45);
    EXPECT_LT(seconds, 5.0);

    const size_t before = rig.points("Setpoint");
    EXPECT_TRUE(rig.waitFor([&] { return rig.points("Setpoint") > before; }, 10'000));
    EXPECT_EQ(rig.value("Setpoint"), "7");
}

INSTANTIATE_TEST_SUITE_P(Lines, RegisterWriting, ::testing::Values(kTcpRtu, kTcpAscii, kPtyRtu),
                         lineKindName);

// A half-duplex line hears every request, whether or not a slave answers it.
class EchoingLineWrite : public ::testing::TestWithParam<LineKind> {
protected:
    void SetUp() override {
        if (const std::string why = lineUnavailable(GetParam()); !why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(slave.startTcp(GetParam().framing)) << slave.error();
        proxy = std::make_unique<EchoProxy>(slave.port());
        ASSERT_TRUE(proxy->start());
        rig.useNode(proxy->port(), GetParam().framing);
    }
    void TearDown() override { rig.destroy(); }

    TempDir dir;
    PymodbusSlave slave{dir.str() + "/slave.log"};
    std::unique_ptr<EchoProxy> proxy;
    ManagerRig rig{dir.str()};
};

TEST_P(EchoingLineWrite, OnlyTheSlavesOwnEchoAcknowledges) {
    const Framing f = GetParam().framing;
    ASSERT_NO_FATAL_FAILURE(rig.start(rig.channel("Setpoint", {1, kReadHolding, 9, kU16, 0})));
    ASSERT_TRUE(rig.waitFor([&] { return rig.value("Setpoint") == "7"; }, 10'000));
    ASSERT_TRUE(rig.mgr().thread(0).EchoHeard());

    // Slave 9 does not exist: the line's copy of the request is all that comes back.
    const size_t echoedBefore = proxy->echoedBytes();
    RegisterWriteOutcome out = WriteSingleRegister(
        rig.mgr(), registerWrite(rig.mgr(), 9, 9, 100, f), [&] { rig.drain(); });
    EXPECT_FALSE(out.acknowledged());
    EXPECT_GT(proxy->echoedBytes(), echoedBefore);

    out = WriteSingleRegister(rig.mgr(), registerWrite(rig.mgr(), 1, 9, 321, f),
                              [&] { rig.drain(); });
    EXPECT_TRUE(out.acknowledged()) << out.text;
    EXPECT_TRUE(rig.waitFor([&] { return rig.value("Setpoint") == "321"; }, 10'000));
}

// A device with no channels has never polled, so nothing says its line echoes: the first
// copy of the write is taken for the acknowledgement, and only reading it back tells the
// slave's from the line's.
TEST_P(EchoingLineWrite, AFirstWriteIsProvenOnlyByReadingItBack) {
    const Framing f = GetParam().framing;
    ASSERT_FALSE(rig.mgr().thread(0).EchoHeard());
    RegisterWriteOutcome out = WriteSingleRegister(
        rig.mgr(), registerWrite(rig.mgr(), 1, 9, -321, f), [&] { rig.drain(); });
    EXPECT_TRUE(out.acknowledged()) << out.text;
    EXPECT_TRUE(out.readBack);
    EXPECT_EQ(out.readBackValue, -321);

    // Slave 9 does not exist.
    out = WriteSingleRegister(rig.mgr(), registerWrite(rig.mgr(), 9, 9, 100, f),
                              [&] { rig.drain(); });
    EXPECT_EQ(out.status, WriteStatus::kNotAcknowledged);
    EXPECT_NE(out.text.find("only the line's echo came back"), std::string::npos) << out.text;
}

INSTANTIATE_TEST_SUITE_P(Lines, EchoingLineWrite, ::testing::Values(kTcpRtu, kTcpAscii),
                         lineKindName);

// A half-duplex adapter with nothing behind it: every request comes back, nothing else does.
class NothingBehindTheLine : public ::testing::TestWithParam<Framing> {
protected:
    void SetUp() override {
        ASSERT_TRUE(proxy.start());
        rig.useNode(proxy.port(), GetParam());
    }
    void TearDown() override { rig.destroy(); }

    TempDir dir;
    EchoProxy proxy{EchoProxy::kNoSlave};
    ManagerRig rig{dir.str()};
};

TEST_P(NothingBehindTheLine, TheEchoIsNoAcknowledgement) {
    const RegisterWriteOutcome out = WriteSingleRegister(
        rig.mgr(), registerWrite(rig.mgr(), 1, 9, 5, GetParam()), [&] { rig.drain(); });
    EXPECT_TRUE(out.attempted);
    EXPECT_EQ(out.status, WriteStatus::kNotAcknowledged);
    EXPECT_NE(out.text.find("only the line's echo came back"), std::string::npos) << out.text;
    // The write and its read-back went out, and both came back.
    const size_t frame = GetParam() == Framing::Ascii ? 17 : 8;
    EXPECT_GE(proxy.echoedBytes(), 2 * frame);
    EXPECT_TRUE(rig.mgr().thread(0).IsPortOpen());
}

INSTANTIATE_TEST_SUITE_P(Framings, NothingBehindTheLine,
                         ::testing::Values(Framing::Rtu, Framing::Ascii), [](const auto& info) {
                             return info.param == Framing::Ascii ? "Ascii" : "Rtu";
                         });

std::string fileText(const std::string& path) {
    std::string text;
    for (const std::string& line : readLines(path)) text += line + "\n";
    return text;
}

// The headless runner writes through the stored device with the same code.
TEST(HeadlessWrite, PrintsTheOutcomeAndExitsWithIt) {
    if (!pymodbusUnavailable().empty()) GTEST_SKIP() << pymodbusUnavailable();
    TempDir dir;
    PymodbusSlave slave{dir.str() + "/slave.log"};
    ASSERT_TRUE(slave.startTcp(Framing::Ascii)) << slave.error();
    const std::string home = dir.str() + "/home";
    const std::string key = deviceKeyFromNodeText("127.0.0.1:" + std::to_string(slave.port()));
    std::filesystem::create_directories(home);
    ASSERT_TRUE(WriteListValue(home + "/conf.ini", "DEVICES", {key}));
    ASSERT_TRUE(WriteListValue(home + "/conf.ini", "Set" + key, {"1", "1"}));

    const auto run = [&](const std::string& slaveId, const std::string& out) {
        const pid_t pid = spawnWithOutput(
            {headlessBinary(), "--home", home, "--write", key, slaveId, "9", "-300", "--ascii"},
            out);
        return waitExit(pid, 20);
    };
    EXPECT_EQ(run("1", dir.str() + "/ok.txt"), 0);
    EXPECT_NE(fileText(dir.str() + "/ok.txt").find("acknowledged\n"), std::string::npos)
        << fileText(dir.str() + "/ok.txt");
    EXPECT_EQ(run("9", dir.str() + "/silent.txt"), 1);
    EXPECT_EQ(fileText(dir.str() + "/silent.txt").find("acknowledged\n"), std::string::npos);
    EXPECT_NE(fileText(dir.str() + "/silent.txt").find("slave 9"), std::string::npos)
        << fileText(dir.str() + "/silent.txt");
}

}  // namespace
}  // namespace tessarin
