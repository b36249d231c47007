#pragma once
// A socat pseudo-terminal pair for the serial-line end-to-end tests: the program opens one
// link, the slave script the other. It can be removed and made again at the same links, as
// an adapter that is unplugged and plugged in again.
#include <string>

#include "child_process.h"

namespace tessarin::test {

class PtyPair {
public:
    static constexpr int kStartTimeoutMs = 10'000;

    // Links `programEnd` and `slaveEnd`; socat's own log is appended to `logPath`.
    PtyPair(std::string programEnd, std::string slaveEnd, std::string logPath)
        : programEnd_(std::move(programEnd)),
          slaveEnd_(std::move(slaveEnd)),
          logPath_(std::move(logPath)) {}
    ~PtyPair() { stop(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // Starts socat and waits, bounded, until both links are there.
    bool start();
    // Ends socat by its pid (its ptys hang up) and removes both links.
    void stop();

    const std::string& programEnd() const { return programEnd_; }
    const std::string& slaveEnd() const { return slaveEnd_; }

private:
    std::string programEnd_, slaveEnd_, logPath_;
    ChildProcess socat_;
};

}  // namespace tessarin::test
