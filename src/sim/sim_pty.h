#pragma once
// A pseudo-terminal for the simulated slave: the master side is ours to serve, the slave
// side's path is the serial line a master program opens.
#include <string>

namespace tessarin {

struct SimPty {
    int master = -1;   // non-blocking
    int slave = -1;    // held open so the master side never reports a hang-up between users
    std::string path;  // "/dev/pts/N"
};

// Opens and unlocks a pseudo-terminal in raw mode; false with `error` set on failure.
bool openSimPty(SimPty& pty, std::string& error);
void closeSimPty(SimPty& pty);

}  // namespace tessarin
