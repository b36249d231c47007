/*
 * Runs socat as a child process to join two pseudo-terminals, and treats the pair as ready only
 * once both links lead to a live terminal.
 */
#include "pty_pair.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace tessarin::test {

namespace {

bool linked(const std::string& path) {
    std::error_code ec;
    // exists() follows the link, so a dangling one left by a killed socat does not count as ready.
    return std::filesystem::is_symlink(path, ec) && std::filesystem::exists(path, ec);
}

void removeLink(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

}  // namespace

bool PtyPair::start() {
    // Clears an earlier pair first, or its old links could pass for the new ones.
    stop();
    const std::string socat = findOnPath("socat");
    if (socat.empty()) return false;
    if (!socat_.start({socat, "-d", "-d", "pty,raw,echo=0,link=" + programEnd_,
                       "pty,raw,echo=0,link=" + slaveEnd_},
                      logPath_))
        return false;
    for (int i = 0; i < kStartTimeoutMs / 10; ++i) {
        if (linked(programEnd_) && linked(slaveEnd_)) return true;
        if (!socat_.running()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    socat_.stop(2000);
    return false;
}

void PtyPair::stop() {
    socat_.stop(5000);
    // socat removes its links when it ends by SIGTERM; a killed one leaves them dangling.
    removeLink(programEnd_);
    removeLink(slaveEnd_);
}

}  // namespace tessarin::test
