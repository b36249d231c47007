/*
 * Reduces a publishing status to one of four states and words that state for people.
 * PublishHealthOf looks at the connection first and weighs the backlog only while connected;
 * PublishHealthText then works from that result alone, reading the count or the reason only in the
 * state that sets it.
 */
#include "publish/publish_health.h"

namespace tessarin {

namespace {

// 1234567 as "1 234 567": a count a person reads at a glance, whatever the locale.
std::string grouped(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A space goes before a digit when a multiple of three remains: 1234567 gets one at index
        // 1 (six left) and 4 (three left).
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
        out += digits[i];
    }
    return out;
}

}  // namespace

PublishHealth PublishHealthOf(const PublishStatus& s) {
    PublishHealth h;
    if (!s.connected) {
        h.state =
            s.problem.empty() ? PublishHealth::State::connecting : PublishHealth::State::failing;
        h.problem = s.problem;
        return h;
    }
    const uint64_t behind = s.inFlight + s.unread;
    if (s.aheadForMs >= kShownBehindAfterMs && behind > 0) {
        h.state = PublishHealth::State::behind;
        h.behind = behind;
    } else {
        h.state = PublishHealth::State::connected;
    }
    return h;
}

std::string PublishHealthText(const PublishHealth& h) {
    switch (h.state) {
        case PublishHealth::State::connecting:
            return "Publishing: connecting";
        case PublishHealth::State::connected:
            return "Publishing: connected";
        case PublishHealth::State::behind:
            return "Publishing: behind by " + grouped(h.behind) +
                   (h.behind == 1 ? " record" : " records");
        case PublishHealth::State::failing:
            return "Publishing failing: " + h.problem;
    }
    return {};
}

}  // namespace tessarin
