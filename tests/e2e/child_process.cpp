/*
 * Starts a program with posix_spawn, reads its stdout through a pipe and reaps it, with
 * steady-clock deadlines on reading and on waiting for the exit. start sets pid_ and out_;
 * readLine moves bytes from the pipe into pending_ and cuts lines from there; waitExit and kill
 * reap the child, set pid_ back to -1 and close the pipe. Output has to be read before the exit is
 * collected, since whatever is still in the pipe at that point is lost.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace tessarin::test {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as no limit. A fraction of a millisecond
// rounds down to 0.
int remainingMs(SteadyClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

// A child ended by SIGKILL (9) gives 137.
int exitStatusOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

ChildProcess::~ChildProcess() {
    stop(2000);
}

bool ChildProcess::start(const std::vector<std::string>& argv, const std::string& stderrPath) {
    if (pid_ > 0 || argv.empty()) return false;
    int pipeFds[2];
    // Close-on-exec keeps the original pipe ends out of the child; the copy that dup2 puts at 1
    // does not carry the flag and stays open there.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    if (!stderrPath.empty())
        posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::vector<char*> args;
    // The pointers refer to argv's own strings, which outlive the spawn call.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        return false;
    }
    pid_ = pid;
    status_ = -1;
    out_ = pipeFds[0];
    pending_.clear();
    return true;
}

bool ChildProcess::readLine(std::string& line, int timeoutMs) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Lines already buffered are served first, even with a timeout of 0 or after the pipe has
        // closed.
        if (const size_t end = pending_.find('\n'); end != std::string::npos) {
            line = pending_.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            pending_.erase(0, end + 1);
            return true;
        }
        if (out_ < 0) return false;
        pollfd p{out_, POLLIN, 0};
        const int ready = ::poll(&p, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char chunk[512];
        const ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            closeOutput();
            return false;
        }
        pending_.append(chunk, size_t(n));
    }
}

int ChildProcess::waitExit(int timeoutMs) {
    if (pid_ <= 0) return status_;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        // ECHILD means there is no such child left to wait for, so its status is unknown and
        // becomes -1.
        if (r == pid_ || (r < 0 && errno == ECHILD)) {
            status_ = r == pid_ ? exitStatusOf(status) : -1;
            pid_ = -1;
            closeOutput();
            return status_;
        }
        // Tested after waitpid, so a timeout of 0 still checks the child once; running() relies on
        // this.
        if (remainingMs(deadline) == 0) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool ChildProcess::running() {
    if (pid_ <= 0) return false;
    waitExit(0);
    return pid_ > 0;
}

int ChildProcess::stop(int graceMs) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    const int status = waitExit(graceMs);
    // A -1 with pid_ still set means the grace period ran out; with pid_ cleared, the child is
    // gone and its status unknown.
    if (status != -1 || pid_ <= 0) return status;
    kill();
    return status_;
}

void ChildProcess::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    // SIGKILL cannot be caught, so this wait ends.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = exitStatusOf(status);
    pid_ = -1;
    closeOutput();
}

void ChildProcess::closeOutput() {
    if (out_ >= 0) ::close(out_);
    out_ = -1;
}

int runToEnd(const std::vector<std::string>& argv, int timeoutMs) {
    ChildProcess child;
    if (!child.start(argv, "/dev/null")) return -1;
    std::string line;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    // Draining the pipe keeps the child from blocking on a full one. The exit wait below gets only
    // what is left of the same deadline.
    while (child.readLine(line, remainingMs(deadline))) {
    }
    const int status = child.waitExit(remainingMs(deadline));
    if (status == -1) child.kill();
    return status;
}

std::string findOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        // Empty entries are skipped: /a::/b tries /a, then /b.
        if (end > start) {
            const std::string candidate = dirs.substr(start, end - start) + "/" + program;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return "";
}

}  // namespace tessarin::test
