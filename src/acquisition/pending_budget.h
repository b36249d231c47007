#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tessarin {

inline constexpr size_t kDefaultPendingBudget = 256u << 20;

// The memory that pending data-log text of every channel may take together. The channel
// manager owns one and every polling thread charges its slots' pending text to it.
class PendingBudget {
public:
    explicit PendingBudget(size_t limit = kDefaultPendingBudget) : limit_(limit) {}
    size_t limit() const { return limit_; }
    size_t used() const { return size_t(used_.load(std::memory_order_relaxed)); }
    // Bytes above the limit, 0 while under it.
    size_t excess() const {
        const size_t u = used();
        return u > limit_ ? u - limit_ : 0;
    }
    void charge(int64_t bytes) { used_.fetch_add(bytes, std::memory_order_relaxed); }

private:
    size_t limit_;
    std::atomic<int64_t> used_{0};
};

}  // namespace tessarin
