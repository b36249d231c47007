#pragma once
#include <atomic>
#include <cstdint>

namespace tessarin {

// How a channel's latest request ended.
enum class ReplyOutcome : uint8_t { kNone, kGood, kTimeOut, kError };

// What a channel's requests came to since it was started. The polling thread counts; the
// user-interface thread reads the counts for the channel list at any time.
struct ReplyCounts {
    std::atomic<uint32_t> good{0};
    std::atomic<uint32_t> timeOuts{0};
    // Replies that came and were refused: a bad checksum, an exception, a value out of range.
    std::atomic<uint32_t> errors{0};
    // From the request to the latest reply that came, good or refused; -1: none yet.
    std::atomic<int32_t> lastReplyMs{-1};
    std::atomic<ReplyOutcome> last{ReplyOutcome::kNone};

    // `replyMs` < 0: the time is not known.
    void count(ReplyOutcome outcome, int32_t replyMs) {
        std::atomic<uint32_t>& counter = outcome == ReplyOutcome::kGood      ? good
                                         : outcome == ReplyOutcome::kTimeOut ? timeOuts
                                                                             : errors;
        counter.fetch_add(1, std::memory_order_relaxed);
        if (outcome != ReplyOutcome::kTimeOut && replyMs >= 0)
            lastReplyMs.store(replyMs, std::memory_order_relaxed);
        last.store(outcome, std::memory_order_relaxed);
    }
    // At a channel start.
    void reset() {
        good.store(0, std::memory_order_relaxed);
        timeOuts.store(0, std::memory_order_relaxed);
        errors.store(0, std::memory_order_relaxed);
        lastReplyMs.store(-1, std::memory_order_relaxed);
        last.store(ReplyOutcome::kNone, std::memory_order_relaxed);
    }
};

}  // namespace tessarin
