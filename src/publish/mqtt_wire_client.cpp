// MQTT 3.1.1 over a non-blocking socket, TLS as a transform in memory. A publish only appends
// its packet; each loop sends everything pending in as few writes as the socket takes, and
// reads whatever the broker answered in one go. Acknowledgements cost a few bytes each and
// are handed on as they come, with no list of what is in flight: the engine keeps that.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

#include "acquisition/self_connect.h"
#include "publish/mqtt_client.h"
#include "publish/mqtt_packets.h"
#include "publish/tls_session.h"

namespace tessarin {

namespace {

constexpr size_t kReadChunk = 64 * 1024;
constexpr int kReadsPerLoop = 4;
// What the broker has not taken yet; the engine's window keeps far below it, so reaching it
// means a broker that stopped reading.
constexpr size_t kMaxPending = 16 * 1024 * 1024;
// Plaintext encrypted ahead of what the socket took.
constexpr size_t kMaxCipherAhead = 256 * 1024;
// A host with several addresses: one that does not answer in this time gives way to the next.
constexpr int64_t kAddressTryMs = 3000;
// At a disconnect: how long what is still due may take to leave, and the broker to close.
constexpr int kCloseWaitMs = 1000;

int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string errnoText(int error) {
    char buffer[256];
    return strerror_r(error, buffer, sizeof buffer);
}

// Bytes waiting to be written, taken from the front.
struct Outgoing {
    std::string bytes;
    size_t head = 0;

    size_t size() const { return bytes.size() - head; }
    const char* data() const { return bytes.data() + head; }
    void take(size_t n) {
        head += n;
        if (head == bytes.size()) {
            bytes.clear();
            head = 0;
        } else if (head >= 64 * 1024 && head * 2 >= bytes.size()) {
            bytes.erase(0, head);
            head = 0;
        }
    }
    void clear() {
        bytes.clear();
        head = 0;
    }
};

class MqttWireClient final : public MqttClient {
public:
    ~MqttWireClient() override { closeNow(); }

    void setEvents(MqttClientEvents* events) override { events_ = events; }

    bool connect(const MqttConnectOptions& o, std::string& why) override {
        closeNow();
        told_ = false;
        keepAliveMs_ = int64_t(o.keepAliveSeconds) * 1000;
        if (o.port <= 0 || o.port > 65535) {
            why = "the port " + std::to_string(o.port) + " is no TCP port";
            return false;
        }
        connectPacket_.clear();
        const MqttConnectFields fields{o.clientId,  o.username,    o.password,
                                       o.willTopic, o.willPayload, o.keepAliveSeconds};
        if (!AppendConnect(connectPacket_, fields)) {
            why = "the client id, user name, password or will is too long for MQTT";
            return false;
        }
        // Every address, not only those of families configured here (a machine with loopback
        // alone would be given none): one that cannot be reached gives way to the next.
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int rc =
            ::getaddrinfo(o.host.c_str(), std::to_string(o.port).c_str(), &hints, &found);
        if (rc != 0) {
            why = "the host " + o.host + " cannot be found (" +
                  (rc == EAI_SYSTEM ? errnoText(errno) : std::string(gai_strerror(rc))) + ")";
            return false;
        }
        addresses_.clear();
        for (const addrinfo* a = found; a; a = a->ai_next)
            addresses_.push_back(
                {a->ai_family,
                 std::string(reinterpret_cast<const char*>(a->ai_addr), a->ai_addrlen)});
        ::freeaddrinfo(found);
        if (o.tls) {
            tls_ = std::make_unique<TlsSession>();
            if (!tls_->start(o.host, o.caFile, o.certFile, o.keyFile, why)) {
                tls_.reset();
                return false;
            }
        }
        nextAddress_ = 0;
        int error = EHOSTUNREACH;
        if (!nextTcpConnect(error)) {
            why = errnoText(error);
            closeNow();
            return false;
        }
        return true;
    }

    bool publish(const std::string& topic, std::string_view payload, int qos, bool retain,
                 int& messageId) override {
        if (phase_ != Phase::kUp || !lossReason_.empty()) return false;
        if (out_.size() + topic.size() + payload.size() > kMaxPending) {
            // Refused and then dropped: what the owner could not send comes back from where it
            // keeps it, after the reconnect.
            lossReason_ = "the broker took nothing for too long";
            return false;
        }
        const uint16_t id = NextPacketId(lastId_);
        if (!AppendPublish(out_.bytes, topic, payload, qos, retain, id)) return false;
        lastId_ = id;
        messageId = id;
        if (qos == 0) sentUnacknowledged_.push_back({taken_ + out_.size(), id});
        return true;
    }

    void disconnect() override {
        if (fd_ < 0) return;
        told_ = true;  // asked for: no event
        if (phase_ == Phase::kUp) {
            AppendDisconnect(out_.bytes);
            if (tls_) {
                // The end of the session goes after everything else.
                encrypt(true);
                tls_->close();
            }
            closeGracefully();
        }
        closeNow();
    }

    void loop(int timeoutMs) override {
        if (inEvent_) return;
        if (fd_ < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            return;
        }
        if (!lossReason_.empty()) return lost(lossReason_);
        if (!flush()) return;
        tellSent();
        pollfd p{fd_, short(POLLIN | (wantsWrite() ? POLLOUT : 0)), 0};
        const int ready = ::poll(&p, 1, waitMs(timeoutMs));
        if (ready < 0 && errno != EINTR) return lost(errnoText(errno));
        if (phase_ == Phase::kTcp) return tcpConnecting(ready > 0);
        // What came before an error is read first: it may say why.
        if (ready > 0 && (p.revents & (POLLIN | POLLERR | POLLHUP)) && !receive()) return;
        if (fd_ < 0) return;
        if (ready > 0 && (p.revents & POLLERR)) {
            // Reported at every poll until the socket goes: never left to spin on.
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
            if (error) return lost(errnoText(error));
        }
        keepAlive();
        if (fd_ >= 0 && flush()) tellSent();
    }

private:
    enum class Phase { kClosed, kTcp, kTls, kConnack, kUp };
    struct Address {
        int family;
        std::string bytes;  // the sockaddr
    };

    // Starts a connect to the next address; false when none is left, `error` then the last
    // address's.
    bool nextTcpConnect(int& error) {
        while (nextAddress_ < addresses_.size()) {
            const Address& a = addresses_[nextAddress_++];
            if (fd_ >= 0) ::close(fd_);
            fd_ = ::socket(a.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd_ < 0) {
                error = errno;
                continue;
            }
            // Whatever a loop has to send leaves at once, in one segment where it fits.
            int one = 1;
            ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            addressStartedMs_ = steadyMs();
            if (::connect(fd_, reinterpret_cast<const sockaddr*>(a.bytes.data()),
                          socklen_t(a.bytes.size())) == 0) {
                if (!ConnectedToItself(fd_)) {
                    transportUp();
                    return true;
                }
                error = ECONNREFUSED;  // nothing listens there
                continue;
            }
            error = errno;
            if (error == EINPROGRESS) {
                phase_ = Phase::kTcp;
                return true;
            }
        }
        return false;
    }

    void tcpConnecting(bool ready) {
        int error = 0;
        if (ready) {
            socklen_t length = sizeof error;
            if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
            if (error == 0 && ConnectedToItself(fd_)) error = ECONNREFUSED;
            if (error == 0) {
                transportUp();
                if (flush()) tellSent();
                return;
            }
        } else if (nextAddress_ < addresses_.size() &&
                   steadyMs() - addressStartedMs_ >= kAddressTryMs) {
            error = ETIMEDOUT;
        } else {
            return;
        }
        if (!nextTcpConnect(error)) lost(errnoText(error));
    }

    void transportUp() {
        if (tls_) {
            phase_ = Phase::kTls;
            handshake();  // the hello
        } else {
            phase_ = Phase::kConnack;
            out_.bytes += connectPacket_;
        }
        lastSentMs_ = steadyMs();
    }

    // Moves the handshake on; false when it failed (the owner was told).
    bool handshake() {
        const TlsSession::Step step = tls_->handshake();
        if (step == TlsSession::Step::kFailed) {
            // The alert goes to the broker, which then knows why.
            tls_->takeOutput(wire_.bytes);
            sendWhatTheSocketTakes();
            lost(tls_->failure());
            return false;
        }
        if (step == TlsSession::Step::kDone) {
            phase_ = Phase::kConnack;
            out_.bytes += connectPacket_;
        }
        return true;
    }

    bool wantsWrite() const {
        return phase_ == Phase::kTcp || wire_.size() > 0 || (!tls_ && out_.size() > 0);
    }

    int waitMs(int timeoutMs) const {
        if (phase_ != Phase::kUp || keepAliveMs_ <= 0) return timeoutMs;
        const int64_t due = (pingSentMs_ ? pingSentMs_ : lastSentMs_) + keepAliveMs_;
        return int(std::clamp<int64_t>(due - steadyMs(), 0, timeoutMs));
    }

    // Plaintext into TLS records, as far as the socket is keeping up (or all of it).
    bool encrypt(bool all = false) {
        if (phase_ < Phase::kConnack) return true;
        while (out_.size() > 0 && (all || wire_.size() < kMaxCipherAhead)) {
            const size_t n = std::min<size_t>(out_.size(), 64 * 1024);
            if (!tls_->write(out_.data(), n)) return false;
            out_.take(n);
            taken_ += n;
            tls_->takeOutput(wire_.bytes);
        }
        return true;
    }

    // Writes what is pending; false when the connection is gone (the owner was told).
    bool flush() {
        if (phase_ == Phase::kTcp) return true;
        if (tls_) {
            if (!encrypt()) {
                lost(tls_->failure());
                return false;
            }
            tls_->takeOutput(wire_.bytes);
        }
        const int error = sendWhatTheSocketTakes();
        if (error) {
            // What the broker sent before it went (a TLS alert above all) says more than the
            // reset a write ran into.
            if (receive() && fd_ >= 0) lost(errnoText(error));
            return false;
        }
        return true;
    }

    // 0, or the error that ended the connection.
    int sendWhatTheSocketTakes() {
        Outgoing& q = tls_ ? wire_ : out_;
        while (q.size() > 0) {
            const ssize_t n = ::send(fd_, q.data(), q.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                q.take(size_t(n));
                if (!tls_) taken_ += uint64_t(n);
                lastSentMs_ = steadyMs();
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
            return n < 0 ? errno : EPIPE;
        }
        return 0;
    }

    // QoS 0 messages count as published once they left.
    void tellSent() {
        while (!sentUnacknowledged_.empty() && sentUnacknowledged_.front().end <= taken_ &&
               fd_ >= 0) {
            const int id = sentUnacknowledged_.front().id;
            sentUnacknowledged_.pop_front();
            if (events_) {
                InEvent in(this);
                events_->published(id);
            }
        }
    }

    // Reads what came; false when the connection is gone.
    bool receive() {
        for (int reads = 0; reads < kReadsPerLoop; ++reads) {
            const ssize_t n = ::recv(fd_, buffer_, sizeof buffer_, MSG_DONTWAIT);
            if (n == 0) {
                // A broker that cuts a handshake short names its reason in an alert first.
                lost(phase_ == Phase::kTls && !tls_->failure().empty()
                         ? tls_->failure()
                         : "The connection was lost.");
                return false;
            }
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
                lost(errnoText(errno));
                return false;
            }
            if (!tls_) {
                if (!decode(buffer_, size_t(n))) return false;
            } else if (!decrypt(size_t(n))) {
                return false;
            }
            if (size_t(n) < sizeof buffer_) return true;
        }
        return true;
    }

    bool decrypt(size_t n) {
        tls_->received(buffer_, n);
        if (phase_ == Phase::kTls && (!handshake() || phase_ == Phase::kTls)) return fd_ >= 0;
        for (;;) {
            const long got = tls_->read(plain_, sizeof plain_);
            if (got < 0) {
                lost(tls_->failure());
                return false;
            }
            if (got == 0) return true;
            if (!decode(plain_, size_t(got))) return false;
        }
    }

    bool decode(const uint8_t* data, size_t n) {
        inbound_.clear();
        const bool good = decoder_.feed(data, n, inbound_);
        const uint64_t connection = connection_;
        for (const MqttInbound& m : inbound_) {
            deliver(m);
            if (fd_ < 0 || connection != connection_) return false;
        }
        if (!good) {
            lost(decoder_.error());
            return false;
        }
        return true;
    }

    void deliver(const MqttInbound& m) {
        switch (m.kind) {
            case MqttInbound::kConnack:
                if (phase_ != Phase::kConnack) return lost("protocol error: CONNACK again");
                if (m.value == 0) {
                    phase_ = Phase::kUp;
                    if (events_) {
                        InEvent in(this);
                        events_->connected({});
                    }
                    return;
                }
                // The broker closes a refused connection: this one event says so.
                told_ = true;
                if (events_) {
                    InEvent in(this);
                    events_->connected(ConnackText(m.value));
                }
                closeNow();
                return;
            case MqttInbound::kPuback:
                if (phase_ != Phase::kUp) return lost("protocol error: PUBACK before CONNACK");
                if (events_) {
                    InEvent in(this);
                    events_->published(m.value);
                }
                return;
            case MqttInbound::kPingresp:
                pingSentMs_ = 0;
                return;
        }
    }

    void keepAlive() {
        if (phase_ != Phase::kUp || keepAliveMs_ <= 0) return;
        const int64_t now = steadyMs();
        if (pingSentMs_) {
            if (now - pingSentMs_ >= keepAliveMs_)
                lost("the broker did not answer for " + std::to_string(keepAliveMs_ / 1000) + " s");
        } else if (now - lastSentMs_ >= keepAliveMs_) {
            AppendPingReq(out_.bytes);
            pingSentMs_ = now;
        }
    }

    // What is due leaves, and the broker's close is awaited, for a bounded time: closing a
    // socket with answers unread would reset the connection and drop what it still held.
    void closeGracefully() {
        const int64_t until = steadyMs() + kCloseWaitMs;
        bool shut = false;
        for (int64_t left = kCloseWaitMs; left > 0; left = until - steadyMs()) {
            if (tls_ && !encrypt()) return;
            if (tls_) tls_->takeOutput(wire_.bytes);
            if (sendWhatTheSocketTakes() != 0) return;
            const bool pending = (tls_ ? wire_.size() : out_.size()) > 0;
            if (!pending && !shut) {
                ::shutdown(fd_, SHUT_WR);
                shut = true;
            }
            pollfd p{fd_, short(POLLIN | (pending ? POLLOUT : 0)), 0};
            if (::poll(&p, 1, int(left)) < 0 && errno != EINTR) return;
            if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(fd_, buffer_, sizeof buffer_, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return;
            }
        }
    }

    // By value: the reason may live in what closing ends.
    void lost(std::string reason) {
        closeNow();
        if (told_) return;
        told_ = true;
        if (events_) {
            InEvent in(this);
            events_->disconnected(reason);
        }
    }

    void closeNow() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        ++connection_;
        phase_ = Phase::kClosed;
        tls_.reset();
        out_.clear();
        wire_.clear();
        decoder_.reset();
        sentUnacknowledged_.clear();
        lossReason_.clear();
        pingSentMs_ = 0;
        taken_ = 0;
    }

    struct InEvent {
        explicit InEvent(MqttWireClient* c) : c_(c), was_(c->inEvent_) { c_->inEvent_ = true; }
        ~InEvent() { c_->inEvent_ = was_; }
        MqttWireClient* c_;
        bool was_;
    };
    struct Sent {
        uint64_t end;  // where its bytes end in what was ever queued
        int id;
    };

    MqttClientEvents* events_ = nullptr;
    int fd_ = -1;
    Phase phase_ = Phase::kClosed;
    uint64_t connection_ = 0;  // counts connections, so a loop sees one end under it
    std::vector<Address> addresses_;
    size_t nextAddress_ = 0;
    int64_t addressStartedMs_ = 0;
    std::unique_ptr<TlsSession> tls_;
    std::string connectPacket_;
    Outgoing out_;        // MQTT packets
    Outgoing wire_;       // with TLS: the records for the socket
    uint64_t taken_ = 0;  // MQTT bytes sent, or with TLS encrypted, since the connect
    std::deque<Sent> sentUnacknowledged_;
    MqttDecoder decoder_;
    std::vector<MqttInbound> inbound_;
    uint16_t lastId_ = 0;
    int64_t keepAliveMs_ = 0, lastSentMs_ = 0, pingSentMs_ = 0;
    std::string lossReason_;
    bool told_ = false;
    bool inEvent_ = false;
    uint8_t buffer_[kReadChunk];
    uint8_t plain_[kReadChunk];
};

}  // namespace

std::unique_ptr<MqttClient> MakeMqttClient() {
    return std::make_unique<MqttWireClient>();
}

}  // namespace tessarin
