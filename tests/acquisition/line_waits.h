#pragma once
// Bounded waits on a real line for the serial port and node tests: each gives up by itself
// after about a second and leaves the judgement to the test's assertions.
#include <chrono>
#include <thread>

#include "acquisition/transport.h"

namespace tessarin::test {

inline void pauseMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Returns the bytes waiting once `count` have arrived, or what is there when the wait ends.
inline int waitForBytes(Transport& line, int count) {
    int waiting = 0;
    for (int i = 0; i < 500 && (waiting = line.bytesWaiting()) < count; ++i) pauseMs(2);
    return waiting;
}

// Polls bytesWaiting, which is where a gone line is noticed, until lost() or the wait ends.
inline void waitUntilLost(Transport& line) {
    for (int i = 0; i < 500 && !line.lost(); ++i) {
        line.bytesWaiting();
        pauseMs(2);
    }
}

}  // namespace tessarin::test
