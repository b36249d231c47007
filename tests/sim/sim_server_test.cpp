/*
 * Runs a SimServer inside the test process and talks to it over real sockets and a
 * pseudo-terminal, comparing replies byte for byte. The tests that exchange frames start from
 * tcpConfig, start the server, connect through the port or link it reports, then use sendAll and
 * receive. The port must be read after start(), when it has been bound. Model time is held at 0,
 * so register values that would move with time can be compared exactly.
 */
#include "sim/sim_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "sim_frames.h"

namespace tessarin {
namespace {

using test::rtu;

// Asks slave 1 for one register at offset 0x000A; rtu() adds the two checksum bytes. The reply,
// value 0x002A = 42, is spelled out with its checksum and so does not lean on rtu().
const std::vector<uint8_t> kRead = rtu("01 03 00 0A 00 01");
const std::vector<uint8_t> kReply = test::hexBytes("01 03 02 00 2A 39 9B");

// The caller closes the returned descriptor. A failed socket() also ends as -1, because connect()
// then fails on it.
int connectTo(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void sendAll(int fd, const std::vector<uint8_t>& bytes) {
    // ASSERT leaves only this helper on failure; the calling test carries on with its next line.
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

// Reads until `count` bytes came or nothing more arrives for 5 s (a bound, not a check).
std::vector<uint8_t> receive(int fd, size_t count) {
    std::vector<uint8_t> got;
    while (got.size() < count) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) break;
        uint8_t buffer[256];
        // The cap leaves bytes beyond `count` in the socket for the next call, so a reply is not
        // lost to the receive before it.
        ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - got.size()));
        if (n <= 0) break;
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

SimConfig tcpConfig() {
    SimConfig config;
    config.modelTime = [] { return 0.0; };
    return config;
}

TEST(SimServer, ServesSeveralTcpClientsAndNewOnesAfterADrop) {
    SimServer server(tcpConfig());
    ASSERT_TRUE(server.start()) << server.error();
    ASSERT_NE(server.boundPort(), 0);

    int a = connectTo(server.boundPort());
    int b = connectTo(server.boundPort());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    sendAll(a, kRead);
    sendAll(b, rtu("02 03 00 09 00 01"));
    EXPECT_EQ(receive(a, kReply.size()), kReply);
    EXPECT_EQ(receive(b, 7), rtu("02 03 02 00 02"));

    close(a);  // the master reconnects after a drop
    int c = connectTo(server.boundPort());
    ASSERT_GE(c, 0);
    sendAll(c, kRead);
    EXPECT_EQ(receive(c, kReply.size()), kReply);
    sendAll(b, kRead);
    EXPECT_EQ(receive(b, kReply.size()), kReply) << "the other client is still served";
    close(b);
    close(c);

    server.stop();
    EXPECT_FALSE(server.running());
    // One request each from a and c, and two from b.
    EXPECT_EQ(server.stats().requests, 4u);
    EXPECT_EQ(server.stats().replies, 4u);
}

TEST(SimServer, EchoDelayAndSplitReachTheWire) {
    SimConfig config = tcpConfig();
    config.framing = SimFraming::Ascii;
    config.faults.echo = true;
    config.faults.delayMs = 20;
    config.faults.split = true;
    config.faults.splitGapMs = 10;
    SimServer server(config);
    ASSERT_TRUE(server.start()) << server.error();
    int fd = connectTo(server.boundPort());
    ASSERT_GE(fd, 0);
    const std::string request = ":0103000A0001F1\r\n";
    sendAll(fd, test::text(request));
    // The echo is 17 characters and the reply 15, which makes 32. Only content and order are
    // checked here, not the delay or the gap.
    EXPECT_EQ(test::text(receive(fd, 32)), request + ":010302002AD0\r\n");
    close(fd);
    server.stop();
}

// Registers of one slave that differ only in their values, the same on every slave id.
TEST(SimServer, PresetHoldingRegistersAreServedOnEverySlave) {
    SimConfig config = tcpConfig();
    config.presetHolding = {{100, 1000}, {101, 1001}, {102, 1002}};
    SimServer server(config);
    ASSERT_TRUE(server.start()) << server.error();
    int fd = connectTo(server.boundPort());
    ASSERT_GE(fd, 0);
    // 0x64 is register 100, so the four values are 1000, 1001, 1002 (03E8 to 03EA) and 0 for
    // register 103, which has no preset. The reply takes 3 + 8 + 2 = 13 bytes.
    sendAll(fd, rtu("01 03 00 64 00 04"));
    EXPECT_EQ(receive(fd, 13), rtu("01 03 08 03 E8 03 E9 03 EA 00 00"));
    sendAll(fd, rtu("02 03 00 65 00 01"));
    EXPECT_EQ(receive(fd, 7), rtu("02 03 02 03 E9"));
    close(fd);
    server.stop();
}

TEST(SimServer, ABusyPortFailsToStart) {
    SimServer first(tcpConfig());
    ASSERT_TRUE(first.start()) << first.error();
    SimConfig config = tcpConfig();
    config.port = first.boundPort();
    SimServer second(config);
    EXPECT_FALSE(second.start());
    EXPECT_NE(second.error().find("bind"), std::string::npos) << second.error();
    EXPECT_FALSE(second.running());
    first.stop();
}

TEST(SimServer, ServesAPseudoTerminalThroughItsLink) {
    test::TempDir dir;
    SimConfig config = tcpConfig();
    config.link = SimLink::Pty;
    config.ptyLink = (dir.path() / "line").string();
    SimServer server(config);
    ASSERT_TRUE(server.start()) << server.error();
    ASSERT_EQ(std::filesystem::read_symlink(config.ptyLink).string(), server.ptyPath());

    int fd = open(config.ptyLink.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    termios tio{};
    tcgetattr(fd, &tio);
    // In line mode a terminal holds input until a newline and may change or echo bytes, which
    // would spoil binary frames.
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    sendAll(fd, kRead);
    EXPECT_EQ(receive(fd, kReply.size()), kReply);
    close(fd);

    // A second user of the same line after the first one closed it.
    fd = open(config.ptyLink.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Raw mode is not set again, so this exchange relies on the terminal still having it. A
    // function 6 reply repeats the request.
    sendAll(fd, rtu("01 06 00 64 00 07"));
    EXPECT_EQ(receive(fd, 8), rtu("01 06 00 64 00 07"));
    close(fd);

    server.stop();
    EXPECT_FALSE(std::filesystem::is_symlink(config.ptyLink)) << "the link goes with us";
}

}  // namespace
}  // namespace tessarin
