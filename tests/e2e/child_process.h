#pragma once
// Child processes of the end-to-end tests (the Modbus slave script, socat): started by path,
// read line by line with bounded waits, ended by their own pid.
#include <sys/types.h>

#include <string>
#include <vector>

namespace tessarin::test {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();  // stop()
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] (a full path) with stdin from /dev/null, stdout into a pipe that
    // readLine serves, and stderr appended to `stderrPath` (inherited when empty).
    bool start(const std::vector<std::string>& argv, const std::string& stderrPath = {});
    // One line of the child's stdout without its line end; false when none came within
    // `timeoutMs` or stdout closed first.
    bool readLine(std::string& line, int timeoutMs);
    // The exit status once the child has ended within `timeoutMs` (reaped); -1 while it
    // still runs. A child ended by a signal gives 128 + the signal.
    int waitExit(int timeoutMs);
    bool running();
    // SIGTERM, then SIGKILL when it has not ended after `graceMs`; reaps it. Returns the exit
    // status as waitExit does, or -1 when nothing was running.
    int stop(int graceMs = 5000);
    // SIGKILL at once (a crash); reaps it.
    void kill();
    pid_t pid() const { return pid_; }

private:
    void closeOutput();

    pid_t pid_ = -1;
    int status_ = -1;
    int out_ = -1;
    std::string pending_;
};

// Runs argv to its end within `timeoutMs` (killed after that), output discarded; the exit
// status, or -1 when it could not start or ran too long.
int runToEnd(const std::vector<std::string>& argv, int timeoutMs);

// The full path of `program` on PATH, or "" when it is not there.
std::string findOnPath(const std::string& program);

}  // namespace tessarin::test
