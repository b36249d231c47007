#pragma once
#include <cstdint>
#include <functional>

#include "acquisition/transport.h"

namespace tessarin {

// When to try a lost line again. Delays double from 1 s to at most 8 s after attempts that
// found nothing; a node that refused at once is up and is tried again after about 0.5 s.
// Every delay is spread by up to 25 % either way, so the attempts never lock onto a device
// that is up and down at a steady rhythm; none is longer than 10 s.
class ReconnectBackoff {
public:
    static constexpr int64_t kFirstDelayMs = 1000;
    static constexpr int64_t kRefusedDelayMs = 500;
    static constexpr int64_t kLongestNominalMs = 8000;
    static constexpr double kSpread = 0.25;

    // `unit` draws uniformly from [0, 1); by default a generator seeded from the system.
    explicit ReconnectBackoff(std::function<double()> unit = {});

    // The line was found lost: the delay before the first attempt.
    int64_t startMs();
    // An attempt failed this way: the delay before the next one.
    int64_t failedMs(ReconnectOutcome outcome);

private:
    int64_t spread(int64_t nominalMs);

    std::function<double()> unit_;
    int64_t nominalMs_ = kFirstDelayMs;
};

}  // namespace tessarin
