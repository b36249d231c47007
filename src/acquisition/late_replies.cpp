#include "acquisition/late_replies.h"

#include <algorithm>

namespace tessarin {

namespace {
// More open requests than this mean a slave that does not answer at all; the oldest go.
constexpr size_t kMostOpen = 16;
// Slack for a slave whose lateness varies a little from one reply to the next.
constexpr int64_t kLeastMarginMs = 20;
}  // namespace

void LateReplies::unanswered(const OpenRequest& request) {
    open_.push_back(request);
    if (open_.size() > kMostOpen) open_.pop_front();
}

void LateReplies::sent(int64_t at) {
    for (OpenRequest& r : open_)
        if (r.nextSentAt == 0 && r.sentAt < at) r.nextSentAt = at;
}

void LateReplies::expire(int64_t now) {
    std::erase_if(open_, [&](const OpenRequest& r) {
        return now - r.sentAt > ticks(kLongestLatenessMs + int64_t(r.timeOutMs));
    });
}

int64_t LateReplies::quietUntil(const OpenRequest& r, int64_t floor) const {
    const int64_t late = lateMs_[r.slaveId];
    if (late == 0) return floor;
    const int64_t margin = std::max<int64_t>(r.timeOutMs, kLeastMarginMs);
    return std::max(floor, r.sentAt + ticks(late + margin));
}

const OpenRequest* LateReplies::earlierOfShape(const OpenRequest& shape) const {
    for (const OpenRequest& r : open_)
        if (r.sameShape(shape)) return &r;
    return nullptr;
}

int64_t LateReplies::watchUntil(const OpenRequest& earlier, const OpenRequest& current,
                                int64_t at) const {
    const int64_t next = earlier.nextSentAt != 0 ? earlier.nextSentAt : current.sentAt;
    const int64_t margin = ticks(std::max<int64_t>(current.timeOutMs, kLeastMarginMs));
    return std::min(at + (next - earlier.sentAt) + margin,
                    current.sentAt + ticks(kLongestLatenessMs));
}

void LateReplies::remove(const OpenRequest* request) {
    for (auto it = open_.begin(); it != open_.end(); ++it)
        if (&*it == request) {
            open_.erase(it);
            return;
        }
}

const OpenRequest* LateReplies::sentAt(int64_t at) const {
    for (const OpenRequest& r : open_)
        if (r.sentAt == at) return &r;
    return nullptr;
}

int64_t LateReplies::lateReplySeen(const OpenRequest& r, int64_t at, bool& tell) {
    tell = !episode_ || at - lastLateAt_ > ticks(kEpisodeGapMs);
    // A new episode learns afresh: the gateway may have become quicker meanwhile.
    if (tell) lateMs_.fill(0);
    episode_ = true;
    lastLateAt_ = at;
    const int64_t late = std::clamp<int64_t>(ms(at - r.sentAt), 0, kLongestLatenessMs);
    lateMs_[r.slaveId] = std::max(lateMs_[r.slaveId], late);
    return late;
}

}  // namespace tessarin
