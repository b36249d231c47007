// What the status bar says of publishing, from the publisher's counts.
#include "publish/publish_health.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

TEST(PublishHealthText, ConnectedBehindOrFailingFromTheCounts) {
    const struct {
        bool connected;
        const char* problem;
        uint64_t inFlight, unread;
        int64_t aheadForMs;
        const char* text;
    } cases[] = {
        {false, "", 0, 0, 0, "Publishing: connecting"},
        {false, "the broker refused: not authorised", 0, 0, 0,
         "Publishing failing: the broker refused: not authorised"},
        // What waits for the broker while it is away is not "behind": it fails.
        {false, "connection lost", 40, 5000, 0, "Publishing failing: connection lost"},
        {true, "", 0, 0, 0, "Publishing: connected"},
        // Live records in flight, or files ahead only for a moment, are keeping up.
        {true, "", 120, 0, 0, "Publishing: connected"},
        {true, "", 900, 2400, kShownBehindAfterMs - 1, "Publishing: connected"},
        {true, "", 1000, 1234567, kShownBehindAfterMs, "Publishing: behind by 1 235 567 records"},
        {true, "", 1, 0, 60000, "Publishing: behind by 1 record"},
        {true, "", 0, 999, 60000, "Publishing: behind by 999 records"},
        {true, "", 0, 0, 60000, "Publishing: connected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PublishStatus s;
        s.connected = c.connected;
        s.problem = c.problem;
        s.inFlight = c.inFlight;
        s.unread = c.unread;
        s.aheadForMs = c.aheadForMs;
        EXPECT_EQ(PublishHealthText(PublishHealthOf(s)), c.text);
    }
}

}  // namespace
}  // namespace tessarin
