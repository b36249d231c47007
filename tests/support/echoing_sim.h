#pragma once
// A simulated slave line that hears itself, for writes that must be read back to count.
#include <atomic>
#include <memory>

#include "sim/sim_server.h"

namespace tessarin::test {

// Every request comes back before its reply, and every look at the register model is a
// second after the last: the ramp at offset 1 has moved on by the time a write to it is read
// back, while the scratch registers from 100 keep what was written.
inline SimConfig EchoingSimWithMovingModel() {
    SimConfig config;
    config.faults.echo = true;
    auto seconds = std::make_shared<std::atomic<int>>(0);
    config.modelTime = [seconds] { return double(seconds->fetch_add(1)); };
    return config;
}

}  // namespace tessarin::test
