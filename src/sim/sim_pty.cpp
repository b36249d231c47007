/*
 * Creates a pseudo-terminal pair, puts it in raw mode and makes the master side non-blocking. Each
 * step that can fail goes through one helper that records the reason and closes whatever is
 * already open.
 */
#include "sim/sim_pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tessarin {

namespace {

bool fail(SimPty& pty, std::string& error, const char* what) {
    // The message is built before closing, because close may overwrite errno.
    error = std::string(what) + ": " + std::strerror(errno);
    closeSimPty(pty);
    return false;
}

}  // namespace

bool openSimPty(SimPty& pty, std::string& error) {
    pty.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.master < 0) return fail(pty, error, "posix_openpt");
    if (grantpt(pty.master) != 0) return fail(pty, error, "grantpt");
    if (unlockpt(pty.master) != 0) return fail(pty, error, "unlockpt");
    char name[128];
    if (ptsname_r(pty.master, name, sizeof name) != 0) return fail(pty, error, "ptsname");
    pty.path = name;

    pty.slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.slave < 0) return fail(pty, error, "open slave side");
    termios tio{};
    if (tcgetattr(pty.slave, &tio) != 0) return fail(pty, error, "tcgetattr");
    cfmakeraw(&tio);  // no echo, no line editing, no CR/LF translation
    if (tcsetattr(pty.slave, TCSANOW, &tio) != 0) return fail(pty, error, "tcsetattr");

    // The existing flags are read first so that setting O_NONBLOCK leaves the others as they were.
    int flags = fcntl(pty.master, F_GETFL);
    if (flags < 0 || fcntl(pty.master, F_SETFL, flags | O_NONBLOCK) != 0) {
        return fail(pty, error, "fcntl");
    }
    return true;
}

void closeSimPty(SimPty& pty) {
    if (pty.slave >= 0) close(pty.slave);
    if (pty.master >= 0) close(pty.master);
    // Resetting to -1 makes a second call do nothing instead of closing a reused descriptor
    // number.
    pty.slave = pty.master = -1;
}

}  // namespace tessarin
