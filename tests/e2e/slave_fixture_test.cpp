// The fixture itself: the slave script answers over TCP and over a pty pair, comes back on
// the same port after a crash, refuses a port that is taken, and the pair can be made again
// at the same links.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "acquisition/checksums.h"
#include "acquisition/serial_port_posix.h"
#include "acquisition/tcp_node.h"
#include "pty_pair.h"
#include "pymodbus_slave.h"
#include "support/support.h"

namespace tessarin {
namespace {

using test::Framing;
using test::PymodbusSlave;

// Sends "slave 1, read holding register 8" in RTU and returns the reply bytes that arrive
// within about a second.
std::vector<uint8_t> askRegister8(Transport& line) {
    std::vector<uint8_t> frame{1, 3, 0, 8, 0, 1};
    const uint16_t crc = Crc16(frame.data(), frame.size());
    frame.push_back(uint8_t(crc));
    frame.push_back(uint8_t(crc >> 8));
    if (!line.write(frame.data(), int(frame.size()))) return {};
    std::vector<uint8_t> reply(64);
    int got = 0;
    for (int i = 0; i < 100 && got < 7; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const int n = line.read(reply.data() + got, int(reply.size()) - got);
        if (n > 0) got += n;
    }
    reply.resize(size_t(got));
    return reply;
}

const std::vector<uint8_t> kRegister8Reply = test::hexBytes("01 03 02 00 2A 39 9B");

TEST(SlaveFixture, TcpSlaveReportsItsPortAndComesBackOnItAfterACrash) {
    if (!test::pymodbusUnavailable().empty()) GTEST_SKIP() << test::pymodbusUnavailable();
    test::TempDir dir;
    PymodbusSlave slave(dir.str() + "/slave.log");
    ASSERT_TRUE(slave.startTcp(Framing::Rtu)) << slave.error();
    const int port = slave.port();
    ASSERT_GT(port, 0);
    {
        TcpNode node("127.0.0.1", port, nullptr);
        ASSERT_TRUE(node.open());
        EXPECT_EQ(askRegister8(node), kRegister8Reply);

        PymodbusSlave second(dir.str() + "/second.log");
        EXPECT_FALSE(second.startTcp(Framing::Rtu, port));
        EXPECT_NE(second.error().find("PORT"), std::string::npos) << second.error();

        slave.kill();  // with the connection still open: the port is left in TIME_WAIT
        EXPECT_FALSE(slave.running());
    }
    ASSERT_TRUE(slave.startTcp(Framing::Rtu, port)) << slave.error();
    EXPECT_EQ(slave.port(), port);
    TcpNode node("127.0.0.1", port, nullptr);
    ASSERT_TRUE(node.open());
    EXPECT_EQ(askRegister8(node), kRegister8Reply);
    slave.stop();
    EXPECT_FALSE(slave.running());
}

TEST(SlaveFixture, PtyPairIsMadeAgainAtTheSameLinks) {
    if (!test::pymodbusUnavailable().empty()) GTEST_SKIP() << test::pymodbusUnavailable();
    if (!test::socatUnavailable().empty()) GTEST_SKIP() << test::socatUnavailable();
    test::TempDir dir;
    test::PtyPair pair(dir.str() + "/ttyProgram", dir.str() + "/ttySlave",
                       dir.str() + "/socat.log");
    PymodbusSlave slave(dir.str() + "/slave.log");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(pair.start());
        ASSERT_TRUE(slave.startSerial(Framing::Rtu, pair.slaveEnd())) << slave.error();
        SerialPort port(pair.programEnd(), SerialSettings{});
        ASSERT_TRUE(port.open());
        EXPECT_EQ(askRegister8(port), kRegister8Reply);
        port.close();
        slave.stop();
        pair.stop();
        EXPECT_FALSE(std::filesystem::exists(pair.programEnd()));
        EXPECT_FALSE(std::filesystem::exists(pair.slaveEnd()));
    }
}

}  // namespace
}  // namespace tessarin
