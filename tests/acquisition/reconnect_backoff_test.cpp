/*
 * Checks the delays between reconnect attempts, first with a fixed draw, then with the default
 * one. startMs() gives the delay before the first attempt, and each failedMs() takes an attempt's
 * outcome and gives the delay before the next. Earlier failures shape later delays, so each case
 * builds its own backoff.
 */
#include "acquisition/reconnect_backoff.h"

#include <gtest/gtest.h>

#include <vector>

namespace tessarin {
namespace {

using Outcome = ReconnectOutcome;

// Expected delays are nominal * (0.75 + draw / 2), cut to whole milliseconds: draw 0.999999 turns
// 1000 into 1249 and the 8000 cap into 9999. A refusal drops the nominal to 500, and a plain
// failure after it doubles that to 1000.
TEST(ReconnectBackoff, DoublesToTheCapRetriesARefusingNodeSoonAndSpreadsEveryDelay) {
    struct Case {
        const char* what;
        double draw;  // the uniform draw in [0, 1) for every delay
        std::vector<Outcome> failures;
        std::vector<int64_t> delaysMs;  // the first attempt's, then one per failure
    } cases[] = {
        {"middle draw",
         0.5,
         {Outcome::kFailed, Outcome::kFailed, Outcome::kFailed, Outcome::kFailed, Outcome::kFailed},
         {1000, 2000, 4000, 8000, 8000, 8000}},
        {"lowest draw", 0.0, {Outcome::kFailed, Outcome::kFailed}, {750, 1500, 3000}},
        {"highest draw stays within 10 s",
         0.999999,
         {Outcome::kFailed, Outcome::kFailed, Outcome::kFailed, Outcome::kFailed},
         {1249, 2499, 4999, 9999, 9999}},
        {"refused at once",
         0.5,
         {Outcome::kRefused, Outcome::kRefused, Outcome::kFailed},
         {1000, 500, 500, 1000}},
        {"refused after long silence",
         0.5,
         {Outcome::kFailed, Outcome::kFailed, Outcome::kFailed, Outcome::kRefused},
         {1000, 2000, 4000, 8000, 500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const double draw = c.draw;
        ReconnectBackoff backoff([draw] { return draw; });
        std::vector<int64_t> got{backoff.startMs()};
        for (Outcome o : c.failures) got.push_back(backoff.failedMs(o));
        EXPECT_EQ(got, c.delaysMs);
    }
}

TEST(ReconnectBackoff, TheSystemDrawVariesWithinAQuarterEitherWay) {
    ReconnectBackoff backoff;
    int64_t lowest = INT64_MAX, highest = 0;
    for (int k = 0; k < 200; ++k) {
        // Repeated calls stay around 1000 ms instead of doubling, so one object can supply all the
        // draws.
        const int64_t d = backoff.startMs();
        lowest = std::min(lowest, d);
        highest = std::max(highest, d);
    }
    EXPECT_GE(lowest, 750);
    EXPECT_LE(highest, 1250);
    EXPECT_GT(highest - lowest, 100);  // 200 draws spread over 500 ms
}

}  // namespace
}  // namespace tessarin
