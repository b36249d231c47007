#pragma once
// Runs the headless logger (or any program) as a child process, as a user would.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace tessarin::test {

// The built tessarin-headless.
std::string headlessBinary();

// Starts args[0] with standard output and error both into `output`, in `cwd` when given.
pid_t spawnWithOutput(const std::vector<std::string>& args, const std::string& output,
                      const std::string& cwd = {});

// The exit code; -1 for a signal; -2 when it was still running at the deadline and was
// killed.
int waitExitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline);
inline int waitExit(pid_t pid, int seconds) {
    return waitExitUntil(pid, std::chrono::steady_clock::now() + std::chrono::seconds(seconds));
}

}  // namespace tessarin::test
