/*
 * Runs a TCP client line over a non-blocking socket that lives in fd_, with -1 for closed.
 * connect() works on a local descriptor and stores it only once the connection stands, so the I/O
 * methods see either a connected socket or none. A failing read, write or look does not close the
 * socket: it sets lost_, which stays set until a later connect succeeds. reconnect() closes the
 * old descriptor before it makes a new one. emptiedAt_ remembers when the socket was last found
 * empty.
 */
#include "acquisition/tcp_node.h"

#include "acquisition/descriptor_wait.h"
#include "acquisition/self_connect.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace tessarin {

namespace {

// Longest single poll while connecting, so pump and stop get a turn about every 10 ms.
constexpr int kPollStepMs = 10;
using SteadyTime = std::chrono::steady_clock::time_point;

// Errors after which the connection cannot be used again. Others, such as EAGAIN from a full send
// buffer, leave lost_ alone.
bool meansGone(int error) {
    return error == EPIPE || error == ECONNRESET || error == ECONNABORTED || error == ENOTCONN ||
           error == ETIMEDOUT || error == EBADF;
}

}  // namespace

TcpNode::TcpNode(std::string address, int port, std::function<void()> pumpEvents,
                 int connectTimeoutMs)
    : address_(std::move(address)),
      port_(port),
      pumpEvents_(std::move(pumpEvents)),
      connectTimeoutMs_(connectTimeoutMs) {}

TcpNode::~TcpNode() {
    close();
}

bool TcpNode::open() {
    return firstConnect(pumpEvents_, nullptr);
}

bool TcpNode::openUnlessStopped(const StopRequested& stop) {
    // Runs on the polling thread, so the event pump is not passed on.
    return firstConnect(nullptr, stop);
}

// A node not reached is one to reconnect to.
bool TcpNode::firstConnect(const std::function<void()>& pump, const StopRequested& stop) {
    if (isOpen()) return true;
    if (connect(pump, stop) == ReconnectOutcome::kConnected) return true;
    // Also reached when stop ended the attempt or the address did not parse.
    lost_.store(true, std::memory_order_relaxed);
    return false;
}

// On failure fd_ and lost_ stay as they were. The caller must hold no open socket, since success
// overwrites fd_ without closing what it held.
ReconnectOutcome TcpNode::connect(const std::function<void()>& pump, const StopRequested& stop) {
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(uint16_t(port_));
    // Port 65537 would have been cut to 1 by the cast above; this test turns it away before use.
    // inet_pton takes dotted IPv4 only, so no name lookup can block here.
    if (port_ <= 0 || port_ > 65535 ||
        ::inet_pton(AF_INET, address_.c_str(), &remote.sin_addr) != 1)
        return ReconnectOutcome::kFailed;

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return ReconnectOutcome::kFailed;
    // Request and reply alternate in small frames: send each at once.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0;
    int error = connected ? 0 : errno;
    // The usual case for a non-blocking socket. An immediate refusal skips the wait and keeps its
    // errno for the outcome below.
    if (!connected && error == EINPROGRESS) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(connectTimeoutMs_);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd, POLLOUT, 0};
            // With 3000 ms left this waits 10 ms, with 4 left it waits 4, so the last step does
            // not overrun the deadline.
            const int ready = ::poll(&p, 1, int(std::min<long>(left.count(), kPollStepMs)));
            if (ready > 0) {
                // Writable only means that the attempt has ended. SO_ERROR tells how: 0 for
                // connected, else the reason.
                socklen_t length = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
                connected = error == 0;
                break;
            }
            // Here, on time-out and on stop, error is still EINPROGRESS, which makes the outcome
            // kFailed and not kRefused.
            if (ready < 0 && errno != EINTR) break;
            if (pump) pump();
            if (stop && stop()) break;
        }
    }
    // A connect to a port on this machine can be given that same port as its source and so meet
    // itself.
    if (connected && ConnectedToItself(fd)) {
        connected = false;
        error = ECONNREFUSED;  // what it is: nothing listens there
    }
    if (!connected) {
        ::close(fd);
        return error == ECONNREFUSED ? ReconnectOutcome::kRefused : ReconnectOutcome::kFailed;
    }
    lost_.store(false, std::memory_order_relaxed);
    fd_.store(fd, std::memory_order_relaxed);
    return ReconnectOutcome::kConnected;
}

bool TcpNode::close() {
    // The stamp belongs to the old socket and must not vouch for the next one.
    emptiedAt_ = {};
    // The exchange leaves -1 behind, so a second close() does not close a descriptor number that
    // has since been reused.
    const int fd = fd_.exchange(-1, std::memory_order_relaxed);
    if (fd >= 0) ::close(fd);
    return true;
}

void TcpNode::noteError(int error) {
    if (meansGone(error)) lost_.store(true, std::memory_order_relaxed);
}

// With nothing waiting, a readable socket means the node shut its side down (or failed).
bool TcpNode::peerClosed(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLHUP | POLLERR)) {
        lost_.store(true, std::memory_order_relaxed);
        return true;
    }
    if (!(p.revents & POLLIN)) return false;
    uint8_t byte;
    // MSG_PEEK leaves a byte that came in since the caller's count for read() to fetch. Zero bytes
    // means end of stream.
    const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) {
        lost_.store(true, std::memory_order_relaxed);
        return true;
    }
    if (n < 0) noteError(errno);
    return lost();
}

int TcpNode::bytesWaiting() {
    const int fd = fd_.load(std::memory_order_relaxed);
    if (fd < 0) return 0;
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) != 0) {
        noteError(errno);
        return 0;
    }
    // The shutdown check comes only after the count has reached zero, so a last reply sent before
    // the node hung up is still read.
    if (waiting <= 0) {
        peerClosed(fd);
        return 0;
    }
    return waiting;
}

int TcpNode::read(uint8_t* buffer, int max) {
    const int fd = fd_.load(std::memory_order_relaxed);
    if (fd < 0) return -1;
    // recv with a zero length returns 0, which would pass for a shutdown below.
    if (max <= 0) return 0;
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, size_t(max), MSG_DONTWAIT);
        // With max 256, a read of 7 stamps the socket as empty; a full 256 may have left more
        // behind and clears the stamp.
        if (n > 0) {
            // Less than asked for: that was all there was.
            emptiedAt_ = n < max ? std::chrono::steady_clock::now() : SteadyTime{};
            return int(n);
        }
        if (n == 0) {
            // An orderly shutdown returns 0, like an empty socket; the caller tells them apart by
            // lost().
            lost_.store(true, std::memory_order_relaxed);
            emptiedAt_ = {};
            return 0;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            emptiedAt_ = std::chrono::steady_clock::now();
            return 0;
        }
        emptiedAt_ = {};
        noteError(errno);
        return -1;
    }
}

bool TcpNode::emptiedJustNow() const {
    // The zero time stands for no stamp.
    return emptiedAt_ != SteadyTime{} &&
           std::chrono::steady_clock::now() - emptiedAt_ < kEmptiedWindow;
}

bool TcpNode::write(const uint8_t* data, int size) {
    const int fd = fd_.load(std::memory_order_relaxed);
    if (fd < 0 || size < 0) return false;
    // A full send buffer fails at once instead of blocking. A partly taken frame also returns
    // false, and the rest is not sent from here.
    const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) noteError(errno);
    return n == ssize_t(size);
}

// The limit is tested before each receive, so the count can pass it by up to 4095 bytes; with full
// buffers it stops after 16 receives, at 65536.
int TcpNode::discardInput() {
    const int fd = fd_.load(std::memory_order_relaxed);
    if (fd < 0) return 0;
    uint8_t scrap[4096];
    int dropped = 0;
    for (;;) {
        // A peer that streams without end would keep this loop going: what is left is a
        // flood, which the next wait drops.
        if (dropped >= kLongestDiscard) return dropped;
        const ssize_t n = ::recv(fd, scrap, sizeof scrap, MSG_DONTWAIT);
        if (n > 0) {
            dropped += int(n);
            continue;
        }
        if (n == 0) {
            lost_.store(true, std::memory_order_relaxed);
            return dropped;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            noteError(errno);
        else
            emptiedAt_ = std::chrono::steady_clock::now();
        return dropped;
    }
}

ReconnectOutcome TcpNode::reconnect(const StopRequested& stop) {
    // Closing first means a failed attempt leaves the line closed, with lost_ unchanged.
    close();
    return connect(nullptr, stop);
}

bool TcpNode::waitForInput(Clock& clock, int64_t deadline, WakeSignal& wake) {
    return waitForDescriptor(fd_.load(std::memory_order_relaxed), clock, deadline, wake, lost_);
}

}  // namespace tessarin
