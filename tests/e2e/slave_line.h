#pragma once
// A test's line to the pymodbus slave: plain TCP on 127.0.0.1, or a socat pty pair, in
// Modbus RTU or Modbus ASCII framing; with the manager rig whose device reads through it.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "manager_rig.h"
#include "pty_pair.h"
#include "pymodbus_slave.h"
#include "support/support.h"

namespace tessarin::test {

struct LineKind {
    const char* name;
    bool serial;
    Framing framing;
};

inline void PrintTo(const LineKind& kind, std::ostream* out) {
    *out << kind.name;
}

inline std::string lineKindName(const ::testing::TestParamInfo<LineKind>& info) {
    return info.param.name;
}

inline constexpr LineKind kTcpRtu{"TcpRtu", false, Framing::Rtu};
inline constexpr LineKind kTcpAscii{"TcpAscii", false, Framing::Ascii};
inline constexpr LineKind kPtyRtu{"PtyRtu", true, Framing::Rtu};
inline constexpr LineKind kPtyAscii{"PtyAscii", true, Framing::Ascii};
inline constexpr LineKind kTcpMbap{"ModbusTcp", false, Framing::ModbusTcp};

// Why a test on this kind of line cannot run here; "" when it can.
std::string lineUnavailable(const LineKind& kind);

class SlaveLine : public ::testing::Test {
protected:
    // Starts the slave (and the pty pair) and makes the rig's device; call it from SetUp
    // after the skip test.
    void bringUp(const LineKind& kind);
    // Brings a killed slave back: on TCP at the same port; on a serial line the pty pair is
    // made again at the same links first, as an adapter plugged in again.
    void bringBack();

    TempDir dir;
    LineKind kind{kTcpRtu};
    std::unique_ptr<PtyPair> pair;
    PymodbusSlave slave{dir.str() + "/slave.log"};
    ManagerRig rig{dir.str()};
};

}  // namespace tessarin::test
