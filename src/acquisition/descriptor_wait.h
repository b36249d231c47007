#pragma once
#include <atomic>
#include <cstdint>

#include "acquisition/clock.h"
#include "acquisition/wake_signal.h"

namespace tessarin {

// A line's wait for input on its descriptor: until the deadline on `clock`, a raise of
// `wake` (false then) or readable bytes. A hang-up marks the line `lost`.
bool waitForDescriptor(int fd, Clock& clock, int64_t deadline, WakeSignal& wake,
                       std::atomic<bool>& lost);

}  // namespace tessarin
