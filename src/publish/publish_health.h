#pragma once
#include <cstdint>
#include <string>

#include "publish/publish_engine.h"

namespace tessarin {

// What the window's status bar says of publishing.
struct PublishHealth {
    enum class State { connecting, connected, behind, failing };
    State state = State::connecting;
    uint64_t behind = 0;  // records the files hold that the broker has not acknowledged
    std::string problem;  // why it fails
    bool operator==(const PublishHealth&) const = default;
};

// A backlog shows once the files have been ahead of the broker this long: live records wait
// up to about a second for the writer and a moment for their acknowledgement.
constexpr int64_t kShownBehindAfterMs = 3000;

PublishHealth PublishHealthOf(const PublishStatus& status);
// "Publishing: connected", "Publishing: behind by 1 234 records", "Publishing failing: ..."
// (it is tried again).
std::string PublishHealthText(const PublishHealth& health);

}  // namespace tessarin
