/*
 * Relays bytes between a loopback connection and a slave port, adding an echo or an altered copy
 * on the way. start binds the listener and launches the thread; run accepts one connection after
 * the other and hands it to serve, which relays until a side closes, a call fails or stop_ is set.
 * Both loops poll in short steps so that they notice stop_ while the line is quiet.
 */
#include "echo_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace tessarin::test {

namespace {

constexpr int kPollStepMs = 20;

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

bool sendAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        // send may take only part of the data, so the loop goes on with the rest. MSG_NOSIGNAL
        // turns a closed peer into an error instead of a SIGPIPE that would end the test process.
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

}  // namespace

EchoProxy::~EchoProxy() {
    stop();
}

bool EchoProxy::start() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return false;
    // Port 0 lets the system choose a free port; getsockname then writes the chosen one back into
    // this address.
    sockaddr_in a = loopback(0);
    socklen_t length = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        ::close(listener_);
        listener_ = -1;
        return false;
    }
    port_ = ntohs(a.sin_port);
    stop_ = false;
    thread_ = std::thread(&EchoProxy::run, this);
    return true;
}

void EchoProxy::stop() {
    stop_ = true;
    // Join before closing, since the thread uses listener_ until it ends.
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
}

void EchoProxy::run() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, kPollStepMs) <= 0) continue;
        const int program = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (program < 0) continue;
        serve(program);
        ::close(program);
    }
}

void EchoProxy::serve(int program) {
    int slave = -1;
    if (slavePort_ != kNoSlave) {
        slave = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in to = loopback(slavePort_);
        if (slave < 0 || ::connect(slave, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
            // After this return run closes the program's connection, so an unreachable slave shows
            // up as a disconnect.
            if (slave >= 0) ::close(slave);
            return;
        }
    }
    int one = 1;
    if (slave >= 0) ::setsockopt(slave, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(program, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char buffer[4096];
    while (!stop_) {
        pollfd p[2] = {{program, POLLIN, 0}, {slave, POLLIN, 0}};
        // Without a slave only the first entry is polled.
        const int ready = ::poll(p, slave >= 0 ? 2 : 1, kPollStepMs);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        // Any event counts, so a hang-up or an error also reaches recv, where it ends the loop.
        if (p[0].revents) {
            const ssize_t n = ::recv(program, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            // The echo goes out before the request reaches the slave, so it is always in
            // front of the reply.
            if (mode_ == Mode::kEcho) {
                if (!sendAll(program, buffer, n)) break;
                echoed_ += size_t(n);
            }
            if (slave >= 0 && !sendAll(slave, buffer, n)) break;
        }
        if (slave >= 0 && p[1].revents) {
            const ssize_t n = ::recv(slave, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            if (replyDelayMs_ > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(replyDelayMs_));
            // Modbus TCP puts the transaction id in the first two bytes, high byte first, so a
            // reply with id 5 goes out first as 4, then unchanged as 5.
            if (mode_ == Mode::kStaleCopies && n >= 2) {
                char stale[sizeof buffer];
                std::memcpy(stale, buffer, size_t(n));
                stale[1] = char(stale[1] - 1);  // the previous request's transaction id
                if (!sendAll(program, stale, n)) break;
                ++staleCopies_;
            }
            if (!sendAll(program, buffer, n)) break;
        }
    }
    if (slave >= 0) ::close(slave);
}

}  // namespace tessarin::test
