// The MQTT client against a broker the test plays on 127.0.0.1: what goes over the socket,
// and the events its owner gets for each way a connection goes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "e2e/loopback_port.h"
#include "publish/mqtt_client.h"
#include "publish/mqtt_packets.h"

namespace tessarin {
namespace {

using Clock = std::chrono::steady_clock;

// Takes ints so that values above 127 such as 0xD0 can be listed without a narrowing error, and
// appends them one by one so that zero bytes stay in the string.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(char(b));
    return s;
}

// One client at a time, served without blocking from the test's own thread.
class FakeBroker {
public:
    FakeBroker() {
        // Non-blocking, so that accept4() in serve() returns at once when no client waits; the
        // same thread has to run the client too.
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The port was left 0, so bind() takes a free one and getsockname() reads back which. If a
        // step fails, port_ stays -1 and SetUp() stops the test.
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::listen(listen_, 4) == 0 &&
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~FakeBroker() {
        hangUp();
        ::close(listen_);
    }
    int port() const { return port_; }

    // Accepts and reads what came, unless told to read nothing.
    void serve() {
        // The next client is accepted only after hangUp() has put peer_ back to -1; a close by the
        // client alone does not do that.
        if (peer_ < 0) {
            peer_ = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (peer_ < 0) return;
        }
        // Unread bytes stay in the kernel's buffers, which fill up until the client's socket takes
        // no more.
        if (!reading) return;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(peer_, buffer, sizeof buffer, 0);
            if (n > 0) {
                got.append(buffer, size_t(n));
            } else {
                // Only 0 is an orderly close by the client. A negative result, mostly just
                // "nothing more to read now", leaves the flag alone.
                if (n == 0) closedByClient = true;
                return;
            }
        }
    }
    void send(const std::string& s) {
        ASSERT_EQ(::send(peer_, s.data(), s.size(), 0), ssize_t(s.size()));
    }
    // Ends the connection with a reset, as a broker closing with our bytes unread does.
    void reset() {
        // Lingering switched on with a time of 0 makes close() send a reset instead of the usual
        // orderly end.
        linger hard{1, 0};
        ::setsockopt(peer_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        hangUp();
    }
    void hangUp() {
        if (peer_ >= 0) ::close(peer_);
        // Makes a second call, such as the destructor's after a test's own, do nothing, and lets
        // serve() accept again.
        peer_ = -1;
    }
    bool accepted() const { return peer_ >= 0; }

    std::string got;
    bool reading = true;
    bool closedByClient = false;

private:
    int listen_ = -1, port_ = -1, peer_ = -1;
};

// Turns each event into one string, so that a single comparison checks kind, text and order. A
// successful connect has no reason and reads "connected:".
class Recorder final : public MqttClientEvents {
public:
    void connected(const std::string& reason) override { events.push_back("connected:" + reason); }
    void disconnected(const std::string& reason) override {
        events.push_back("disconnected:" + reason);
    }
    void published(int id) override { events.push_back("published:" + std::to_string(id)); }
    std::vector<std::string> events;
};

class MqttWireClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(broker_.port(), 0);
        client_->setEvents(&events_);
    }
    // The default of 30 s is longer than pump() waits, so that no ping gets in among the bytes a
    // test compares.
    MqttConnectOptions options(int keepAlive = 30) const {
        MqttConnectOptions o;
        o.host = "127.0.0.1";
        o.port = broker_.port();
        o.clientId = "logger-1";
        o.username = "logger";
        o.password = "secret";
        o.willTopic = "p/status";
        o.willPayload = "offline";
        o.keepAliveSeconds = keepAlive;
        return o;
    }
    // Serves both ends until `done`, for at most `limit`.
    bool pump(const std::function<bool()>& done,
              std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        // `done` is asked after both ends had a turn. A condition that is never true runs the full
        // limit, which is how tests show that no further event follows.
        const auto until = Clock::now() + limit;
        while (Clock::now() < until) {
            client_->loop(5);
            broker_.serve();
            if (done()) return true;
        }
        return false;
    }
    // Connected and accepted: the broker has read the CONNECT and answered it.
    void connectAccepted(const MqttConnectOptions& o) {
        std::string why;
        ASSERT_TRUE(client_->connect(o, why)) << why;
        std::string connect;
        AppendConnect(connect, {o.clientId, o.username, o.password, o.willTopic, o.willPayload,
                                o.keepAliveSeconds});
        // A failed ASSERT leaves only this helper, so tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(pump([&] { return broker_.got.size() >= connect.size(); }));
        EXPECT_EQ(broker_.got, connect);
        // From here `got` holds only what follows the CONNECT; the events are emptied below for
        // the same reason.
        broker_.got.clear();
        broker_.send(bytes({0x20, 2, 0, 0}));
        ASSERT_TRUE(pump([&] { return !events_.events.empty(); }));
        ASSERT_EQ(events_.events, std::vector<std::string>{"connected:"});
        events_.events.clear();
    }
    // rfind() with position 0 can match only at the start, so this counts the events that begin
    // with the prefix.
    size_t count(const std::string& prefix) const {
        size_t n = 0;
        for (const std::string& e : events_.events) n += e.rfind(prefix, 0) == 0;
        return n;
    }

    FakeBroker broker_;
    Recorder events_;
    // Declared last and so destroyed first: the recorder it was given and the broker still exist
    // while the client goes.
    std::unique_ptr<MqttClient> client_ = MakeMqttClient();
};

TEST_F(MqttWireClientTest, SendsWhatWasPublishedAndHandsOnEachAcknowledgementHoweverItComes) {
    ASSERT_NO_FATAL_FAILURE(connectAccepted(options()));
    std::string expected;
    for (int i = 1; i <= 3; ++i) {
        int id = 0;
        ASSERT_TRUE(client_->publish("p/data/a", "v" + std::to_string(i), 1, false, id));
        EXPECT_EQ(id, i);
        AppendPublish(expected, "p/data/a", "v" + std::to_string(i), 1, false, uint16_t(i));
    }
    int id = 0;
    // A QoS 0 packet carries no id, hence the 0 in the expected bytes, yet the client still
    // numbers the message: it is the fourth, so its event is "published:4".
    ASSERT_TRUE(client_->publish("p/status", "online", 0, true, id));
    AppendPublish(expected, "p/status", "online", 0, true, 0);
    ASSERT_TRUE(pump([&] { return broker_.got.size() >= expected.size(); }));
    EXPECT_EQ(broker_.got, expected);
    // QoS 0 is published once it left; QoS 1 when the broker says so, in its order, an
    // acknowledgement split over two reads too.
    ASSERT_TRUE(pump([&] { return count("published:") == 1; }));
    EXPECT_EQ(events_.events, std::vector<std::string>{"published:4"});
    // Acknowledges 2, then 1, then sends only the first half of a third packet. With the event for
    // 4 that makes three; the half packet must not count yet.
    broker_.send(bytes({0x40, 2, 0, 2, 0x40, 2, 0, 1, 0x40, 2}));
    ASSERT_TRUE(pump([&] { return count("published:") == 3; }));
    // Completes the acknowledgement of 3. The ping answer behind it must bring no event.
    broker_.send(bytes({0, 3, 0xD0, 0}));
    ASSERT_TRUE(pump([&] { return count("published:") == 4; }));
    EXPECT_EQ(events_.events, (std::vector<std::string>{"published:4", "published:2", "published:1",
                                                        "published:3"}));
}

TEST_F(MqttWireClientTest, ARefusalIsOneEventWithItsReasonAndEndsTheConnection) {
    std::string why;
    ASSERT_TRUE(client_->connect(options(), why)) << why;
    ASSERT_TRUE(pump([&] { return !broker_.got.empty(); }));
    broker_.send(bytes({0x20, 2, 0, 5}));
    ASSERT_TRUE(pump([&] { return broker_.closedByClient; }));
    // Time for a wrong second event, such as a disconnect after the refusal, to show up in the
    // comparison below.
    pump([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(events_.events,
              std::vector<std::string>{"connected:Connection Refused: not authorised."});
    int id = 0;
    EXPECT_FALSE(client_->publish("p/data/a", "1", 1, false, id));
}

TEST_F(MqttWireClientTest, AConnectionThatEndsIsToldOnceAndTakesNoMore) {
    const struct {
        const char* name;
        std::string last;  // what the broker sends before it hangs up; empty: only hangs up
        const char* reason;
    } cases[] = {
        {"HangsUp", "", "The connection was lost."},
        {"Subscription", bytes({0x90, 3, 0, 1, 0}), "protocol error: unexpected packet type 9"},
        {"BadLength", bytes({0x40, 0xFF, 0xFF, 0xFF, 0xFF, 1}), "protocol error: remaining length"},
        {"SecondConnack", bytes({0x20, 2, 0, 0}), "protocol error: CONNACK again"},
    };
    // All cases use the same client, so each round also shows that it can connect again. The
    // packet type is the first byte's upper half, so 0x90 gives type 9. A length field has at most
    // four bytes, but in BadLength the fourth still announces another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(connectAccepted(options()));
        // An acknowledgement in the same read before the fault is still handed on.
        broker_.send(bytes({0x40, 2, 0, 9}) + c.last);
        // In the other cases the broker's end stays open, so the client itself has to give up on
        // the bad packet.
        if (c.last.empty()) broker_.hangUp();
        ASSERT_TRUE(pump([&] { return count("disconnected:") > 0; }));
        pump([] { return false; }, std::chrono::milliseconds(50));
        ASSERT_EQ(events_.events.size(), 2u);
        EXPECT_EQ(events_.events[0], "published:9");
        // Compares only the beginning, as the reason may go on with details.
        EXPECT_EQ(events_.events[1].rfind(std::string("disconnected:") + c.reason, 0), 0u)
            << events_.events[1];
        int id = 0;
        EXPECT_FALSE(client_->publish("p/data/a", "1", 1, false, id));
        // Frees the broker for the next round's connection; `got` must be empty too, since
        // connectAccepted() compares all of it with the CONNECT.
        broker_.hangUp();
        broker_.got.clear();
        events_.events.clear();
    }
}

TEST_F(MqttWireClientTest, WhatTheBrokerSaidBeforeAResetIsTheReasonGiven) {
    // The reset met by a write of what was published, or by the next read.
    for (const bool publishing : {true, false}) {
        SCOPED_TRACE(publishing);
        ASSERT_NO_FATAL_FAILURE(connectAccepted(options()));
        broker_.send(bytes({0x90, 3, 0, 1, 0}));
        // No loop() has run since the send, so the client has not yet handled the packet when it
        // meets the reset. It must read what is waiting before it reports the failure.
        broker_.reset();
        int id = 0;
        if (publishing) {
            // The message is still accepted although the broker is gone; the loss is told by the
            // event.
            ASSERT_TRUE(client_->publish("p/data/a", "1", 1, false, id));
        }
        ASSERT_TRUE(pump([&] { return !events_.events.empty(); }));
        EXPECT_EQ(events_.events, std::vector<std::string>{
                                      "disconnected:protocol error: unexpected packet type 9"});
        broker_.got.clear();
        events_.events.clear();
    }
}

TEST_F(MqttWireClientTest, NoBrokerThereIsAFailedConnectWithTheReason) {
    MqttConnectOptions o = options();
    o.port = test::freeLoopbackPort();
    std::string why;
    // A refusal may be known at once, or only while the loop runs and then as a single event.
    // Either way its text ends up in `why` for the one check below.
    if (client_->connect(o, why)) {
        ASSERT_TRUE(pump([&] { return !events_.events.empty(); }));
        ASSERT_EQ(events_.events.size(), 1u);
        why = events_.events[0];
    }
    EXPECT_NE(why.find("Connection refused"), std::string::npos) << why;
}

TEST_F(MqttWireClientTest, AnIdleConnectionIsPingedAndASilentBrokerGivenUp) {
    // Taken before the connect, so the measured time includes the whole quiet second before the
    // ping.
    const auto start = Clock::now();
    ASSERT_NO_FATAL_FAILURE(connectAccepted(options(1)));
    const std::string ping = bytes({0xC0, 0});
    ASSERT_TRUE(pump([&] { return broker_.got == ping; }));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(998));  // whole ms
    broker_.got.clear();
    broker_.send(bytes({0xD0, 0}));
    // Answered: the connection stays, and the next quiet second brings the next ping.
    ASSERT_TRUE(pump([&] { return broker_.got == ping || !events_.events.empty(); }));
    EXPECT_TRUE(events_.events.empty());
    // The second ping gets no answer, so this time the connection must be given up.
    ASSERT_TRUE(pump([&] { return !events_.events.empty(); }));
    EXPECT_EQ(events_.events,
              std::vector<std::string>{"disconnected:the broker did not answer for 1 s"});
}

TEST_F(MqttWireClientTest, ABrokerThatStopsReadingIsDroppedNotBufferedWithoutEnd) {
    ASSERT_NO_FATAL_FAILURE(connectAccepted(options()));
    // Only now, because connectAccepted() needs the broker to read the CONNECT.
    broker_.reading = false;
    const std::string payload(1 << 20, 'x');
    int taken = 0, id = 0;
    // Each message is 1 MiB, so a client that buffered everything would reach 200 MiB and fail the
    // check below. loop(0) lets it write what the socket takes without waiting.
    while (taken < 200 && client_->publish("p/data/a", payload, 1, false, id)) {
        ++taken;
        client_->loop(0);
    }
    EXPECT_LT(taken, 200);
    ASSERT_TRUE(pump([&] { return !events_.events.empty(); }));
    EXPECT_EQ(events_.events,
              std::vector<std::string>{"disconnected:the broker took nothing for too long"});
}

TEST_F(MqttWireClientTest, ADisconnectSendsWhatWasQueuedThenSaysGoodbye) {
    ASSERT_NO_FATAL_FAILURE(connectAccepted(options()));
    int id = 0;
    ASSERT_TRUE(client_->publish("p/status", "offline", 1, true, id));
    // No loop() has run since the publish, so whatever is still queued must go out before the
    // DISCONNECT.
    client_->disconnect();
    std::string expected;
    AppendPublish(expected, "p/status", "offline", 1, true, uint16_t(id));
    AppendDisconnect(expected);
    // serve() sees the close only after reading everything before it, so `got` is complete here.
    ASSERT_TRUE(pump([&] { return broker_.closedByClient; }));
    EXPECT_EQ(broker_.got, expected);
    EXPECT_TRUE(events_.events.empty());  // asked for: not an event
}

}  // namespace
}  // namespace tessarin
