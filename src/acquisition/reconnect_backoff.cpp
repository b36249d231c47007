/*
 * Computes the waits between reconnect attempts from a stored nominal delay, which startMs resets
 * and failedMs then adjusts; the random spread is applied to the returned value only.
 */
#include "acquisition/reconnect_backoff.h"

#include <algorithm>
#include <memory>
#include <random>

namespace tessarin {

ReconnectBackoff::ReconnectBackoff(std::function<double()> unit) : unit_(std::move(unit)) {
    if (unit_) return;
    auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
    unit_ = [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

int64_t ReconnectBackoff::spread(int64_t nominalMs) {
    // The factor runs from 0.75 to 1.25, so nominal 8000 gives 6000 to 10000 ms.
    const double factor = 1.0 - kSpread + 2.0 * kSpread * std::clamp(unit_(), 0.0, 1.0);
    return std::max<int64_t>(1, int64_t(double(nominalMs) * factor));
}

int64_t ReconnectBackoff::startMs() {
    nominalMs_ = kFirstDelayMs;
    return spread(nominalMs_);
}

int64_t ReconnectBackoff::failedMs(ReconnectOutcome outcome) {
    // Refusal also resets the doubling: the next silent failure has nominal 1000.
    nominalMs_ = outcome == ReconnectOutcome::kRefused
                     ? kRefusedDelayMs
                     : std::min(nominalMs_ * 2, kLongestNominalMs);
    return spread(nominalMs_);
}

}  // namespace tessarin
