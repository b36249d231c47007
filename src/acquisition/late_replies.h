#pragma once
#include <array>
#include <cstdint>
#include <deque>

namespace tessarin {

// A request whose reply did not come within its time-out and may still come: an RTU or
// ASCII reply does not say which request it answers, so until it has come or its time is
// up, a reply of the same shape proves nothing about a later request.
struct OpenRequest {
    int64_t sentAt = 0;      // counter ticks
    int64_t nextSentAt = 0;  // of the request sent after it; 0 while none was
    int slot = -1;
    uint8_t slaveId = 0;
    uint8_t function = 0;
    int replyLength = 0;
    uint32_t timeOutMs = 0;
    std::array<uint8_t, 17> frame{};
    int frameSize = 0;

    bool sameShape(const OpenRequest& other) const {
        return slaveId == other.slaveId && function == other.function &&
               replyLength == other.replyLength;
    }
};

// What one device's line has seen of late replies: the requests still open, how late each
// slave has answered, and whether the user has been told in this episode.
class LateReplies {
public:
    // The longest a reply is waited for; a slower slave is taken as one that does not answer.
    static constexpr int64_t kLongestLatenessMs = 10'000;
    // An episode ends after this long without a late reply; the next one is told again.
    static constexpr int64_t kEpisodeGapMs = 60'000;

    explicit LateReplies(int64_t frequency = 1) : freq_(frequency) {}
    void setFrequency(int64_t frequency) { freq_ = frequency; }

    void unanswered(const OpenRequest& request);
    // A request went out: the open ones learn when their successor was sent.
    void sent(int64_t at);
    // Drops requests whose replies can no longer come.
    void expire(int64_t now);
    void clear() { open_.clear(); }
    bool anyOpen() const { return !open_.empty(); }
    const std::deque<OpenRequest>& open() const { return open_; }

    // Until when the line must stay quiet after `request` went unanswered at `deadline`: one
    // further time-out at least, and as long as its slave has been seen to be late.
    int64_t quietUntil(const OpenRequest& request, int64_t deadline) const;

    // The oldest open request of `shape`'s form, whose reply an answer to `shape` can be;
    // nullptr when none is open.
    const OpenRequest* earlierOfShape(const OpenRequest& shape) const;
    // An answer to `current` came at `at` while `earlier` was open. Supposing it was
    // `earlier`'s late reply, `current`'s own comes as much later: until when to watch.
    int64_t watchUntil(const OpenRequest& earlier, const OpenRequest& current, int64_t at) const;
    void remove(const OpenRequest* request);
    // The open request sent at `sentAt`; nullptr once its reply came or its time is up.
    const OpenRequest* sentAt(int64_t sentAt) const;

    // A reply of `request` came at `at`: its slave answers that late. Returns the lateness in
    // ms; `tell` is set when this begins a new episode.
    int64_t lateReplySeen(const OpenRequest& request, int64_t at, bool& tell);
    int64_t learnedLatenessMs(uint8_t slaveId) const { return lateMs_[slaveId]; }

private:
    int64_t ms(int64_t ticks) const { return ticks * 1000 / freq_; }
    int64_t ticks(int64_t ms) const { return ms * freq_ / 1000; }

    int64_t freq_;
    std::deque<OpenRequest> open_;
    std::array<int64_t, 256> lateMs_{};
    int64_t lastLateAt_ = 0;
    bool episode_ = false;
};

}  // namespace tessarin
