/*
 * Drives a TCP line to a node over real loopback sockets, with a listener in the same process
 * playing the other end. A test opens the line, takes the peer's descriptor with accept(), then
 * sends, closes or resets from that side and checks what the line reports about bytes, loss and
 * reconnection. One fixture keeps the accept queue full so that a connect hangs; the other hands
 * over an established pair. Delivery is asynchronous even on loopback, so tests wait for bytes or
 * for the loss, within bounds, before they check for it.
 */
#include "acquisition/tcp_node.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acquisition/line_factory.h"
#include "acquisition/self_connect.h"
#include "line_waits.h"

namespace tessarin {
namespace {

using test::pauseMs;
using test::waitForBytes;
using test::waitUntilLost;

// A TCP listener on 127.0.0.1 playing the node.
class Listener {
public:
    // Port 0 lets the kernel pick a free port, which is read back into port_. When bind or listen
    // fails, fd_ is -1 and port_ stays 0, so callers check ok() before they use the port.
    explicit Listener(int port = 0, int backlog = 4) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Lets a later listener take the same port while connections of the earlier one still
        // linger in TIME_WAIT; the reconnect test binds its old port again.
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(fd_, backlog) != 0) {
            close();
            return;
        }
        socklen_t length = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
    }
    // Owns the accepted descriptors as well: tests may shut them down but must not close them,
    // except through abort().
    ~Listener() {
        close();
        for (int fd : accepted_) ::close(fd);
    }
    bool ok() const { return fd_ >= 0; }
    int port() const { return port_; }
    // May be called twice, since fd_ becomes -1 after the first close. Connections already
    // accepted stay open.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Waits, bounded, for one connection; -1 when none came.
    int accept() {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1) return -1;
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) accepted_.push_back(fd);
        return fd;
    }
    // Ends an accepted connection with a reset instead of an orderly close.
    void abort(int fd) {
        // Lingering switched on with a time of zero makes close() drop the connection with a RST
        // instead of a FIN.
        linger hard{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(fd);
        // Forgotten here, or the destructor would close the number a second time, when it may
        // already belong to another descriptor.
        std::erase(accepted_, fd);
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> accepted_;
};

// Gathers bytes until `count` have come, for up to 500 polls of 10 ms, about 5 s. The result is
// shorter after a time-out, a close or an error, so callers compare the whole vector.
std::vector<uint8_t> receive(int fd, size_t count) {
    std::vector<uint8_t> got;
    uint8_t buffer[256];
    for (int i = 0; i < 500 && got.size() < count; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) != 1) continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

TEST(TcpNode, SendsFramesAndReceivesReplies) {
    Listener node;
    ASSERT_TRUE(node.ok());
    auto line = systemLineFactory().node("127.0.0.1", node.port(), nullptr);
    ASSERT_TRUE(line->open());
    EXPECT_TRUE(line->isOpen());
    // open() succeeds before this call because the kernel completes the handshake for a listening
    // socket by itself; accept() only fetches the finished connection.
    const int peer = node.accept();
    ASSERT_GE(peer, 0);

    const std::string ascii = ":010300000001FB\r\n";  // 17 characters in one send
    ASSERT_TRUE(line->write(reinterpret_cast<const uint8_t*>(ascii.data()), int(ascii.size())));
    const auto sent = receive(peer, ascii.size());
    EXPECT_EQ(std::string(sent.begin(), sent.end()), ascii);

    const uint8_t reply[] = {0x01, 0x03, 0x02, 0x00, 0x2A, 0x39, 0x9B};
    ASSERT_EQ(::send(peer, reply, sizeof reply, 0), ssize_t(sizeof reply));
    ASSERT_EQ(waitForBytes(*line, 7), 7);
    uint8_t buffer[16];
    // Asking for 3 of the 7 bytes shows that a short read takes nothing more from the socket: 4
    // remain for the next one.
    ASSERT_EQ(line->read(buffer, 3), 3);
    EXPECT_EQ(line->bytesWaiting(), 4);  // the rest stays queued
    ASSERT_EQ(line->read(buffer + 3, sizeof buffer - 3), 4);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 7), std::vector<uint8_t>(reply, reply + 7));
    EXPECT_EQ(line->read(buffer, sizeof buffer), 0);  // nothing waiting
    EXPECT_FALSE(line->lost());

    ASSERT_TRUE(line->close());
    EXPECT_FALSE(line->isOpen());
    EXPECT_EQ(line->bytesWaiting(), 0);
    // A closed line answers -1, which sets it apart from an open line with nothing waiting, which
    // answers 0.
    EXPECT_EQ(line->read(buffer, sizeof buffer), -1);
    EXPECT_FALSE(line->write(reply, sizeof reply));
}

// A socket given the port it connects to, as the kernel may give one on loopback, reaches
// itself; a connection to a listener does not count.
TEST(TcpNode, AConnectionToItselfIsToldFromOneToAListener) {
    const auto loopback = [](int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    };
    Listener node;
    ASSERT_GT(node.port(), 0);
    const int toNode = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(node.port());
    ASSERT_EQ(::connect(toNode, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_FALSE(ConnectedToItself(toNode));
    ::close(toNode);

    const int self = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Binding to port 0 gives the socket a port of its own, and getsockname() tells which.
    // Connecting to that same address makes TCP open the connection with itself, with no listener
    // involved.
    sockaddr_in own = loopback(0);
    socklen_t length = sizeof own;
    ASSERT_EQ(::bind(self, reinterpret_cast<sockaddr*>(&own), sizeof own), 0);
    ASSERT_EQ(::getsockname(self, reinterpret_cast<sockaddr*>(&own), &length), 0);
    ASSERT_EQ(::connect(self, reinterpret_cast<sockaddr*>(&own), sizeof own), 0);
    EXPECT_TRUE(ConnectedToItself(self));
    ::close(self);
}

TEST(TcpNode, RefusedOrMalformedRemoteDoesNotOpen) {
    int freePort;
    {
        // The listener lives only in this block, so its port was valid a moment ago but nothing
        // listens there when the line tries it.
        Listener gone;
        ASSERT_TRUE(gone.ok());
        freePort = gone.port();
    }
    // 70000 does not fit the 16 bits of a port: a plain cast to uint16_t would turn it into 4464
    // and try some other service.
    for (const auto& [address, port] :
         std::vector<std::pair<std::string, int>>{{"127.0.0.1", freePort},
                                                  {"127.0.0.1", 0},
                                                  {"127.0.0.1", 70000},
                                                  {"127.000.000.001", freePort},
                                                  {"", freePort}}) {
        SCOPED_TRACE(address + ":" + std::to_string(port));
        TcpNode line(address, port, nullptr);
        EXPECT_FALSE(line.open());
        EXPECT_FALSE(line.isOpen());
        // A line that never opened counts as lost too, not only one that dropped.
        EXPECT_TRUE(line.lost());
    }
}

// A listener with a full accept queue drops further connection requests, so a connect stays
// under way until the queue has room again (the client retries its SYN after about 1 s).
class SlowNode : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(node_.ok());
        ASSERT_TRUE(filler_.open());  // takes the queue's one place
    }
    // Must be declared before filler_, whose initializer reads node_.port(). The backlog of 0
    // leaves room for a single waiting connection.
    Listener node_{0, 0};
    TcpNode filler_{"127.0.0.1", node_.port(), nullptr};
};

TEST_F(SlowNode, PumpsEventsWhileTheConnectIsUnderWay) {
    int pumps = 0;
    bool accepted = false;
    TcpNode line("127.0.0.1", node_.port(), [&] {
        ++pumps;
        // The first accept() takes filler_'s connection, the one in the queue. Ours gets in only
        // when its SYN is sent again, so the callback runs more than once.
        if (!accepted) accepted = node_.accept() >= 0;  // makes room for our connection
    });
    ASSERT_TRUE(line.open());
    EXPECT_TRUE(accepted);
    EXPECT_GT(pumps, 1);
}

TEST_F(SlowNode, GivesUpWhenTheNodeDoesNotAnswerInTime) {
    int pumps = 0;
    // Nothing accepts here, so the queue stays full and only the time-out can end the connect; the
    // last argument makes it shorter than the wait for a repeated SYN.
    TcpNode line(
        "127.0.0.1", node_.port(), [&] { ++pumps; }, 200);
    EXPECT_FALSE(line.open());
    EXPECT_FALSE(line.isOpen());
    EXPECT_GT(pumps, 0);
}

TEST_F(SlowNode, ReconnectUnderWayGivesWayWhenAskedToStop) {
    TcpNode line("127.0.0.1", node_.port(), nullptr);  // the full 3 s connect time-out
    const auto begin = std::chrono::steady_clock::now();
    auto since = [&] { return std::chrono::steady_clock::now() - begin; };
    // The predicate turns true after 30 ms. Ending within 1000 ms, well under the 3 s time-out,
    // shows that the predicate ended the attempt.
    const ReconnectOutcome outcome =
        line.reconnect([&] { return since() > std::chrono::milliseconds(30); });
    EXPECT_EQ(outcome, ReconnectOutcome::kFailed);
    EXPECT_FALSE(line.isOpen());
    EXPECT_LT(since(), std::chrono::milliseconds(1000));
}

// A node line connected to a listener; `peer` is the listener's end.
class ConnectedNode : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(node.ok());
        ASSERT_TRUE(line.open());
        peer = node.accept();
        ASSERT_GE(peer, 0);
    }
    // Declared before `line`, which needs its port. It also owns `peer` and closes it at the end.
    Listener node;
    TcpNode line{"127.0.0.1", node.port(), nullptr};
    int peer = -1;
};

TEST_F(ConnectedNode, DiscardEmptiesTheSocketWithoutBlocking) {
    EXPECT_EQ(line.discardInput(), 0);  // nothing there: returns at once
    const std::vector<uint8_t> stale(3000, 0x55);
    ASSERT_EQ(::send(peer, stale.data(), stale.size(), 0), ssize_t(stale.size()));
    // All 3000 bytes must have arrived first, since a discard removes only what is already there
    // and would return a smaller count.
    ASSERT_EQ(waitForBytes(line, 3000), 3000);
    EXPECT_EQ(line.discardInput(), 3000);
    EXPECT_EQ(line.bytesWaiting(), 0);
    EXPECT_FALSE(line.lost());
    ::shutdown(peer, SHUT_WR);  // a discard that meets the node's close notices it
    // The close takes a moment to arrive, so the discard is repeated up to 500 times, 2 ms apart.
    for (int i = 0; i < 500 && !line.lost(); ++i) {
        line.discardInput();
        pauseMs(2);
    }
    EXPECT_TRUE(line.lost());
}

// Only a look that found the socket empty, and only just now, lets the next one be skipped.
TEST_F(ConnectedNode, SaysWhenALookHasJustFoundTheSocketEmpty) {
    using Steady = std::chrono::steady_clock;
    const uint8_t reply[7] = {0x01, 0x03, 0x02, 0x00, 0x2A, 0x39, 0x9B};
    uint8_t buffer[16];
    struct Case {
        const char* look;
        int sent;  // bytes the node sends before the look
        int room;  // what the look asks for; 0: a discard
        // True when the look came back with less than it asked for: 7 bytes for a room of 16 prove
        // the socket empty, while 7 for a room of 7 leave open whether more waits.
        bool emptied;
    } cases[] = {
        {"a read of less than asked", 7, 16, true},
        {"a read of all it asked for", 7, 7, false},
        {"a read of part of what waits", 7, 3, false},
        {"a read with nothing there", 0, 16, true},
        {"a discard", 7, 0, true},
    };
    for (const Case& c : cases) {
        // The case that reads 3 of 7 bytes leaves 4 behind, which would spoil the next case, where
        // nothing may be there.
        line.discardInput();
        ASSERT_EQ(::send(peer, reply, size_t(c.sent), 0), ssize_t(c.sent));
        ASSERT_EQ(waitForBytes(line, c.sent), c.sent) << c.look;
        // Taken before the look, so the time measured below is never shorter than the age of the
        // look when emptiedJustNow() was asked.
        const auto before = Steady::now();
        if (c.room > 0)
            line.read(buffer, c.room);
        else
            line.discardInput();
        const bool emptied = line.emptiedJustNow();
        // A machine busy enough to hold the thread past the window says nothing.
        if (!c.emptied || Steady::now() - before < TcpNode::kEmptiedWindow) {
            EXPECT_EQ(emptied, c.emptied) << c.look;
        }
    }
    line.discardInput();
    pauseMs(1);
    EXPECT_FALSE(line.emptiedJustNow()) << "past the window";
    line.discardInput();
    line.close();
    EXPECT_FALSE(line.emptiedJustNow()) << "closed";
}

TEST(TcpNode, PeerCloseIsLostAfterTheLastBytesAndReconnectFindsANewListener) {
    // Held by pointer so that the test can take the node down and later bring up another on the
    // same port.
    auto node = std::make_unique<Listener>();
    ASSERT_TRUE(node->ok());
    const int port = node->port();
    TcpNode line("127.0.0.1", port, nullptr);
    ASSERT_TRUE(line.open());
    const int peer = node->accept();
    ASSERT_GE(peer, 0);

    const uint8_t last[] = {0x01, 0x03, 0x02};
    ASSERT_EQ(::send(peer, last, sizeof last, 0), 3);
    ::shutdown(peer, SHUT_RDWR);
    ASSERT_EQ(waitForBytes(line, 3), 3);
    EXPECT_FALSE(line.lost());  // the bytes before the close are still delivered
    uint8_t buffer[8];
    ASSERT_EQ(line.read(buffer, sizeof buffer), 3);
    // The loss shows only once the queued bytes are read, so the wait comes after the read.
    waitUntilLost(line);
    EXPECT_TRUE(line.lost());

    node.reset();  // the node is down: nothing listens, so the connect is refused at once
    EXPECT_EQ(line.reconnect(nullptr), ReconnectOutcome::kRefused);

    node = std::make_unique<Listener>(port);
    ASSERT_TRUE(node->ok()) << "port " << port << " could not be bound again";
    ASSERT_EQ(line.reconnect(nullptr), ReconnectOutcome::kConnected);
    EXPECT_FALSE(line.lost());
    const int again = node->accept();
    ASSERT_GE(again, 0);
    const uint8_t frame[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    ASSERT_TRUE(line.write(frame, sizeof frame));
    EXPECT_EQ(receive(again, 8), std::vector<uint8_t>(frame, frame + 8));
}

TEST_F(ConnectedNode, ResetConnectionIsLostWithoutSigpipe) {
    node.abort(peer);

    const uint8_t frame[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    bool failed = false;
    // A write may still succeed until the reset has been noticed, so it is repeated, 2 ms apart,
    // until one fails.
    for (int i = 0; i < 500 && !failed; ++i) {
        failed = !line.write(frame, sizeof frame);
        if (!failed) pauseMs(2);
    }
    EXPECT_TRUE(failed);
    EXPECT_TRUE(line.lost());
    EXPECT_FALSE(line.write(frame, sizeof frame));  // EPIPE now: would raise SIGPIPE
}

}  // namespace
}  // namespace tessarin
