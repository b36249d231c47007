// The headless logger as a Type=notify service, seen from a notify socket of the test's own:
// READY once the stored channels are started, WATCHDOG from the main loop, STOPPING on
// SIGTERM while the pending records are written, in that order.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/service_notify.h"
#include "support/headless_process.h"
#include "support/support.h"

namespace tessarin {
namespace {

using Clock = std::chrono::steady_clock;

// Receiving end of the notify protocol. A datagram socket keeps message boundaries, so one recv
// yields exactly one notification with all its lines. Closing the descriptor does not remove the
// socket file that bind created.
class NotifySocket {
public:
    explicit NotifySocket(const std::string& path) : path_(path) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // copy() adds no terminator; stopping one byte short leaves the last zero of the cleared
        // array in place.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~NotifySocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool bound() const { return bound_; }
    // The next datagram, or "" when none came by the deadline.
    std::string next(Clock::time_point deadline) {
        // A timeout, an interrupted poll and an empty datagram all come back here, where the
        // remaining time is worked out afresh, so "" can only mean that the deadline has passed.
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - Clock::now());
            if (left.count() <= 0) return {};
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, int(left.count())) <= 0) continue;
            char buffer[4096];
            const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0) return std::string(buffer, size_t(n));
        }
    }

private:
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
};

// Padding both sides with newlines makes the match cover a whole line: "READY=1" is found in
// "READY=1\nSTATUS=x" but not in "READY=10".
bool has(const std::string& message, const std::string& line) {
    return ("\n" + message + "\n").find("\n" + line + "\n") != std::string::npos;
}

TEST(ServiceNotify, ReadyWatchdogAndStoppingArriveInOrder) {
    if (!ServiceNotifier::builtIn()) GTEST_SKIP() << "built without libsystemd";
    test::TempDir home;
    NotifySocket socket(home.str() + "/notify");
    ASSERT_TRUE(socket.bound());
    // Set only around the spawn, for the child to inherit, and removed again so that later tests
    // in this process do not see them. 200000 microseconds is a watchdog period of 0.2 s.
    setenv("NOTIFY_SOCKET", (home.str() + "/notify").c_str(), 1);
    setenv("WATCHDOG_USEC", "200000", 1);
    const pid_t pid = test::spawnWithOutput(
        {test::headlessBinary(), "--home", home.str()}, home.str() + "/output.txt");
    unsetenv("NOTIFY_SOCKET");
    unsetenv("WATCHDOG_USEC");
    ASSERT_GT(pid, 0);

    const auto deadline = Clock::now() + std::chrono::seconds(30);
    std::vector<std::string> messages;
    // Reads on from where the last call stopped, so successive calls prove the order of arrival.
    // All of them share the one 30 s deadline.
    const auto until = [&](const std::string& line) {
        for (std::string m; !(m = socket.next(deadline)).empty();) {
            messages.push_back(m);
            if (has(m, line)) return true;
        }
        return false;
    };
    ASSERT_TRUE(until("READY=1")) << test::readFile(home.str() + "/output.txt");
    // One message so far means that nothing was sent ahead of READY.
    EXPECT_EQ(messages.size(), 1u) << messages.front();
    EXPECT_TRUE(has(messages.front(), "STATUS=Polling 0 channel(s) on 0 device(s); 0 values read"))
        << messages.front();
    EXPECT_TRUE(until("WATCHDOG=1"));
    EXPECT_TRUE(until("WATCHDOG=1"));  // again: it comes from the loop, not once
    kill(pid, SIGTERM);
    ASSERT_TRUE(until("STOPPING=1"));
    EXPECT_EQ(test::waitExit(pid, 30), 0) << test::readFile(home.str() + "/output.txt");
    for (size_t i = 1; i < messages.size(); ++i)
        EXPECT_FALSE(has(messages[i], "READY=1")) << "READY again: " << messages[i];
}

}  // namespace
}  // namespace tessarin
