#pragma once
// An external slave program that prints "PORT n" and then "READY" on its standard output,
// started and ended by its pid with bounded waits.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tessarin::bench {

class SlaveProcess {
public:
    SlaveProcess() = default;
    ~SlaveProcess() { stop(); }
    SlaveProcess(const SlaveProcess&) = delete;
    SlaveProcess& operator=(const SlaveProcess&) = delete;

    // False with error() set when it cannot be started or is not ready within `timeoutMs`.
    bool start(const std::vector<std::string>& argv, int timeoutMs) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return fail("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // Without this, a Python slave keeps its "PORT"/"READY" lines in a buffer.
        std::vector<std::string> env{"PYTHONUNBUFFERED=1"};
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
        if (rc != 0) {
            pid_ = -1;
            return fail("cannot start " + argv[0]);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string line;
        bool ready = false;
        while (!ready) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{out_, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0)
                return fail("no READY within " + std::to_string(timeoutMs) + " ms; output: " +
                            seen_);
            char c;
            if (read(out_, &c, 1) != 1) return fail("it ended before READY; output: " + seen_);
            if (c != '\n') {
                line += c;
                continue;
            }
            seen_ += line + " | ";
            if (line.rfind("PORT ", 0) == 0) port_ = std::atoi(line.c_str() + 5);
            ready = line == "READY" && port_ > 0;
            line.clear();
        }
        // Whatever it prints later must not fill the pipe and stall it.
        drain_ = std::thread([fd = out_] {
            char buffer[4096];
            while (read(fd, buffer, sizeof buffer) > 0) {
            }
        });
        return true;
    }

    // SIGTERM, up to 3 s for it to end, then SIGKILL.
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            bool ended = false;
            for (int i = 0; i < 300 && !ended; ++i) {
                ended = waitpid(pid_, &status, WNOHANG) == pid_;
                if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!ended) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
            pid_ = -1;
        }
        if (drain_.joinable()) drain_.join();  // the pipe's writer is gone: read returns 0
        if (out_ >= 0) close(out_);
        out_ = -1;
    }

    int port() const { return port_; }
    const std::string& error() const { return error_; }

private:
    bool fail(std::string text) {
        error_ = std::move(text);
        stop();
        return false;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = 0;
    std::string seen_;
    std::string error_;
    std::thread drain_;
};

}  // namespace tessarin::bench
