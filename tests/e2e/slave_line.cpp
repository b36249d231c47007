/*
 * Puts a slave behind a TCP port or a pty pair and points the rig's device at it, in the order
 * pair, slave, rig, since each step needs an address the one before made. A later restart reuses
 * that port or those links, so the rig is not configured again.
 */
#include "slave_line.h"

#include <chrono>
#include <thread>

namespace tessarin::test {

std::string lineUnavailable(const LineKind& kind) {
    if (!pymodbusUnavailable().empty()) return pymodbusUnavailable();
    // socat matters to a serial line alone, so a TCP kind still runs where it is absent.
    if (kind.serial && !socatUnavailable().empty()) return socatUnavailable();
    return "";
}

void SlaveLine::bringUp(const LineKind& k) {
    kind = k;
    if (!kind.serial) {
        ASSERT_TRUE(slave.startTcp(kind.framing)) << slave.error();
        // No port was asked for, so it can be read only after the start.
        rig.useNode(slave.port(), kind.framing);
        return;
    }
    pair = std::make_unique<PtyPair>(dir.str() + "/ttyProgram", dir.str() + "/ttySlave",
                                     dir.str() + "/socat.log");
    ASSERT_TRUE(pair->start()) << "socat made no pty pair; see " << dir.str() << "/socat.log";
    ASSERT_TRUE(slave.startSerial(kind.framing, pair->slaveEnd())) << slave.error();
    rig.useSerial(pair->programEnd(), kind.framing);
}

void SlaveLine::bringBack() {
    if (!kind.serial) {
        // The rig's device was given this number in bringUp and still dials it.
        const int port = slave.port();
        // Another test's free-port probe or passing connection may hold the port a moment.
        bool started = slave.startTcp(kind.framing, port);
        // Up to 50 more tries 200 ms apart, so about 10 seconds of waiting before the last error
        // is reported.
        for (int attempt = 0; !started && attempt < 50; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            started = slave.startTcp(kind.framing, port);
        }
        ASSERT_TRUE(started) << slave.error();
        ASSERT_EQ(slave.port(), port);
        return;
    }
    ASSERT_TRUE(pair->start()) << "socat made no pty pair again";
    ASSERT_TRUE(slave.startSerial(kind.framing, pair->slaveEnd())) << slave.error();
}

}  // namespace tessarin::test
