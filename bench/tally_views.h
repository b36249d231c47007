#pragma once
// Views for a polling thread that count its good samples and its failures.
#include <atomic>
#include <cstdint>
#include <string>

#include "acquisition/acquisition_views.h"

namespace tessarin::bench {

class TallyViews final : public AcquisitionViews {
public:
    void appendSample(int, int, double, const std::string&) override {
        samples.fetch_add(1, std::memory_order_relaxed);
    }
    void setChannelValue(const std::string&, const std::string&) override {}
    // A run of good replies clears the panel with an empty text; only the others are failures.
    void setMessage(const std::string& text) override {
        if (!text.empty()) failures.fetch_add(1, std::memory_order_relaxed);
    }
    std::atomic<uint64_t> samples{0};
    std::atomic<uint64_t> failures{0};
};

}  // namespace tessarin::bench
