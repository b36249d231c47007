/*
 * Runs the simulated slave on a TCP loopback port or a pseudo-terminal, with one background thread
 * polling all descriptors. Received bytes go through a connection's framer to the shared device,
 * whose reply chunks are given due times and queued; when due they move to an output buffer and
 * are written as far as the descriptor takes them. start opens the descriptors and launches the
 * thread, and stop wakes it through a pipe, joins it and then closes everything. Statistics are
 * copied out under a mutex, so other threads can read them while the loop runs.
 */
#include "sim/sim_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>

#include "sim/sim_pty.h"

namespace tessarin {

namespace {

constexpr int kMaxPollMs = 100;
// A peer that stops reading must not make us hoard its replies.
constexpr size_t kMaxOutput = 64 * 1024;

std::string errnoText(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

// State of one client or of the pseudo-terminal master. Reply bytes wait in scheduled until due,
// then in out until written. Setting closed merely marks the connection; run closes the descriptor
// and removes the entry at the end of the round.
struct SimServer::Connection {
    Connection(int fd, bool socket, SimFraming framing, SimLinePace pace)
        : fd(fd), socket(socket), framer(framing), line(pace) {}
    struct Scheduled {
        TimePoint due;
        std::vector<uint8_t> bytes;
    };
    int fd;
    bool socket;  // else the pseudo-terminal, which outlives its users
    SimFramer framer;
    SimPacedLine line;
    std::deque<Scheduled> scheduled;  // by due time
    std::vector<uint8_t> out;
    bool closed = false;
};

SimServer::SimServer(SimConfig config) : config_(std::move(config)) {}

SimServer::~SimServer() {
    stop();
}

bool SimServer::start() {
    if (running()) {
        error_ = "already running";
        return false;
    }
    error_.clear();
    int pipeFds[2];
    // Both ends are non-blocking: the loop that drains the pipe in run ends when a read finds it
    // empty.
    if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) != 0) {
        error_ = errnoText("pipe");
        return false;
    }
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    bool opened = config_.link == SimLink::Tcp ? openTcp() : openPty();
    if (!opened) {
        // Opening may have failed halfway, so this releases the pipe and whatever the link had
        // already opened.
        closeAll();
        return false;
    }
    // A new device for each start, made before the thread that uses it.
    device_ = std::make_unique<SimDevice>(config_.framing, config_.slaveIds, config_.faults,
                                          config_.seed, config_.presetHolding);
    {
        std::lock_guard lock(statsMutex_);
        stats_ = {};
    }
    stopping_ = false;
    started_ = std::chrono::steady_clock::now();
    thread_ = std::thread([this] { run(); });
    return true;
}

void SimServer::stop() {
    if (!running()) return;
    // The flag is set before the wake-up byte is written, so the loop finds it set when poll
    // returns.
    stopping_ = true;
    uint8_t byte = 1;
    [[maybe_unused]] ssize_t n = write(wakeWrite_, &byte, 1);
    // The thread uses the descriptors and connections until it ends, so nothing may be closed
    // before the join.
    thread_.join();
    closeAll();
}

SimStats SimServer::stats() const {
    std::lock_guard lock(statsMutex_);
    return stats_;
}

bool SimServer::openTcp() {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        error_ = errnoText("socket");
        return false;
    }
    int one = 1;
    // Lets a restarted server bind its port again while old connections linger in TIME_WAIT.
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(config_.port);
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error_ = errnoText("bind 127.0.0.1");
        return false;
    }
    if (listen(listenFd_, 16) != 0) {
        error_ = errnoText("listen");
        return false;
    }
    // A configured port of 0 makes the kernel choose one, so the real number is read back from the
    // socket.
    socklen_t len = sizeof addr;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    boundPort_ = ntohs(addr.sin_port);
    return true;
}

bool SimServer::openPty() {
    SimPty pty;
    if (!openSimPty(pty, error_)) return false;
    ptySlave_ = pty.slave;
    ptyPath_ = pty.path;
    // The master descriptor belongs to this connection from here on, while the slave side is held
    // in ptySlave_; closeAll closes both, also when the link below cannot be made.
    connections_.push_back(
        std::make_unique<Connection>(pty.master, false, config_.framing, config_.pace));
    if (config_.ptyLink.empty()) return true;

    // lstat looks at the name itself. stat would follow the link, and report a dangling one as
    // absent, after which symlink would fail.
    struct stat st {};
    if (lstat(config_.ptyLink.c_str(), &st) == 0) {
        // Replace a stale link from an earlier run, never a real file.
        if (!S_ISLNK(st.st_mode)) {
            error_ = config_.ptyLink + " exists and is not a symbolic link";
            return false;
        }
        unlink(config_.ptyLink.c_str());
    }
    if (symlink(ptyPath_.c_str(), config_.ptyLink.c_str()) != 0) {
        error_ = errnoText(("symlink " + config_.ptyLink).c_str());
        return false;
    }
    linked_ = true;
    return true;
}

void SimServer::closeAll() {
    for (auto& c : connections_) close(c->fd);
    connections_.clear();
    if (ptySlave_ >= 0) close(ptySlave_);
    ptySlave_ = -1;
    if (linked_) {
        // Only our own link: another run may have taken the name over meanwhile.
        char target[PATH_MAX];
        // readlink adds no terminator, so the returned length bounds the string.
        ssize_t n = readlink(config_.ptyLink.c_str(), target, sizeof target - 1);
        if (n >= 0 && std::string(target, size_t(n)) == ptyPath_) {
            unlink(config_.ptyLink.c_str());
        }
        linked_ = false;
    }
    for (int* fd : {&listenFd_, &wakeRead_, &wakeWrite_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

double SimServer::modelSeconds(TimePoint now) const {
    // A supplied clock replaces elapsed time for register values only; reply pacing still follows
    // the steady clock.
    if (config_.modelTime) return config_.modelTime();
    return std::chrono::duration<double>(now - started_).count();
}

void SimServer::run() {
    std::vector<pollfd> fds;
    while (!stopping_) {
        auto now = std::chrono::steady_clock::now();
        int timeoutMs = kMaxPollMs;
        for (auto& c : connections_) {
            while (!c->scheduled.empty() && c->scheduled.front().due <= now) {
                auto& bytes = c->scheduled.front().bytes;
                c->out.insert(c->out.end(), bytes.begin(), bytes.end());
                c->scheduled.pop_front();
            }
            if (c->out.size() > kMaxOutput) c->out.clear();
            if (!c->out.empty()) flush(*c);
            if (!c->scheduled.empty()) {
                // Rounding up keeps poll from returning just before the due time and spinning: 0.4
                // ms left becomes 1 ms, not 0. Entries already due were removed above, so the wait
                // is positive.
                auto wait =
                    std::chrono::ceil<std::chrono::milliseconds>(c->scheduled.front().due - now);
                timeoutMs = std::min<int>(timeoutMs, int(wait.count()));
            }
        }

        fds.clear();
        // The order matters when the results are read: the wake pipe is entry 0, the listener, if
        // there is one, entry 1, and connection i sits at first + i.
        fds.push_back({wakeRead_, POLLIN, 0});
        if (listenFd_ >= 0) fds.push_back({listenFd_, POLLIN, 0});
        size_t first = fds.size();
        for (auto& c : connections_) {
            short events = POLLIN;
            // An idle descriptor is nearly always writable, so asking for POLLOUT with nothing to
            // send would make poll return at once, round after round.
            if (!c->out.empty()) events |= POLLOUT;
            fds.push_back({c->fd, events, 0});
        }
        if (poll(fds.data(), fds.size(), std::max(timeoutMs, 0)) < 0 && errno != EINTR) break;
        if (stopping_) break;

        now = std::chrono::steady_clock::now();
        if (fds[0].revents & POLLIN) {
            uint8_t drain[64];
            while (read(wakeRead_, drain, sizeof drain) > 0) {
            }
        }
        // New clients join after this round: their fds were not polled yet.
        size_t polled = connections_.size();
        if (listenFd_ >= 0 && (fds[1].revents & POLLIN)) acceptClients();
        for (size_t i = 0; i < polled; ++i) {
            Connection& c = *connections_[i];
            short revents = fds[first + i].revents;
            if (revents & (POLLIN | POLLHUP | POLLERR)) readFrom(c, now);
            if (!c.closed && (revents & POLLOUT)) flush(c);
        }
        // Closed connections are removed only after the loop, because removing one earlier would
        // shift the indices that pair connections with poll entries.
        std::erase_if(connections_, [](const std::unique_ptr<Connection>& c) {
            if (c->closed) close(c->fd);
            return c->closed;
        });
        // The device is used by this thread without a lock; callers of stats get this copy,
        // refreshed once per round.
        std::lock_guard lock(statsMutex_);
        stats_ = device_->stats();
    }
}

void SimServer::acceptClients() {
    // Takes all waiting clients in one go; the non-blocking listener ends the loop when none is
    // left.
    for (;;) {
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        int one = 1;  // echo, split chunks and replies leave when we say so
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        connections_.push_back(
            std::make_unique<Connection>(fd, true, config_.framing, config_.pace));
    }
}

void SimServer::readFrom(Connection& c, TimePoint now) {
    uint8_t buffer[4096];
    for (;;) {
        ssize_t n = read(c.fd, buffer, sizeof buffer);
        if (n > 0) {
            c.framer.push(buffer, size_t(n));
            continue;
        }
        // Reads until the descriptor is empty, then goes on to the framing below. Requests
        // received just before an end of stream are therefore still handled and counted, although
        // run drops the connection without sending their replies.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0 && errno == EINTR) continue;
        // End of stream or an error: a client has gone; the pseudo-terminal stays.
        if (c.socket) c.closed = true;
        break;
    }
    // One read may complete several requests, or none if a frame is still partial; the framer
    // keeps the remainder for the next call.
    while (auto frame = c.framer.next()) {
        const auto chunks = device_->handle(*frame, modelSeconds(now));
        for (auto& timed : c.line.schedule(now, frame->raw.size(), chunks)) {
            Connection::Scheduled item{timed.due, std::move(timed.bytes)};
            // Keeps the queue sorted, as run looks only at its front. upper_bound places a chunk
            // after others with the same due time, so chunks due together leave in the order they
            // were scheduled.
            auto at = std::upper_bound(
                c.scheduled.begin(), c.scheduled.end(), item.due,
                [](TimePoint due, const Connection::Scheduled& s) { return due < s.due; });
            c.scheduled.insert(at, std::move(item));
        }
    }
}

void SimServer::flush(Connection& c) {
    while (!c.out.empty()) {
        // MSG_NOSIGNAL turns writing to a departed client into an error instead of a SIGPIPE that
        // would end the process. send works on sockets only, so the pseudo-terminal needs write.
        ssize_t n = c.socket ? send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL)
                             : write(c.fd, c.out.data(), c.out.size());
        if (n > 0) {
            c.out.erase(c.out.begin(), c.out.begin() + n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The kernel's buffer is full: the unsent rest stays in out, and run asks for POLLOUT to
        // continue later.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (c.socket) c.closed = true;
        // After any other failure the pending bytes are dropped; the pseudo-terminal stays open
        // and starts its next reply with an empty buffer.
        c.out.clear();
        return;
    }
}

}  // namespace tessarin
