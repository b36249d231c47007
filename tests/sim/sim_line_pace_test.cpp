#include "sim/sim_line_pace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace tessarin {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Microseconds from `origin` to each byte's due time.
std::vector<long> dueTimes(const std::vector<SimPacedLine::Timed>& timed,
                           Clock::time_point origin) {
    std::vector<long> out;
    for (const auto& t : timed)
        for (size_t k = 0; k < t.bytes.size(); ++k)
            out.push_back(long(std::chrono::duration_cast<microseconds>(t.due - origin).count()));
    return out;
}

TEST(SimPacedLine, BytesLeaveAtTheLinesPaceAfterTheRequestTheSilenceAndTheTurnaround) {
    const Clock::time_point t0{};
    // 11 bits at 9600 baud: 1145.833 us a byte, 4010.4 us of silence.
    SimPacedLine line({9600, 5});
    const std::vector<uint8_t> reply = {1, 3, 2, 0, 42, 0xB8, 0x44};
    const auto first = dueTimes(line.schedule(t0, 8, {{0, reply}}), t0);
    ASSERT_EQ(first.size(), reply.size());
    const double bt = 11e6 / 9600;
    for (size_t k = 0; k < first.size(); ++k)
        EXPECT_NEAR(first[k], 8 * bt + 3.5 * bt + 5000 + double(k + 1) * bt, 2) << k;

    // A request written while the line still carries the last reply waits for its end and
    // its silence; one written later starts when it is written.
    const long lineFree = long(first.back() + 3.5 * bt);
    const auto queued = dueTimes(line.schedule(t0 + microseconds(1000), 8, {{0, reply}}), t0);
    EXPECT_NEAR(queued.front(), lineFree + 8 * bt + 3.5 * bt + 5000 + bt, 2);
    const Clock::time_point late = t0 + milliseconds(1000);
    const auto later = dueTimes(line.schedule(late, 8, {{0, reply}}), late);
    EXPECT_NEAR(later.front(), 8 * bt + 3.5 * bt + 5000 + bt, 2);

    // A fault's delay adds to the turnaround; an echo goes out before the reply, paced too.
    SimPacedLine delayed({9600, 0});
    const auto echoed = dueTimes(delayed.schedule(t0, 8, {{0, {1, 2}}, {20, {3}}}), t0);
    ASSERT_EQ(echoed.size(), 3u);
    EXPECT_NEAR(echoed[1] - echoed[0], bt, 2);
    EXPECT_NEAR(echoed[2], 8 * bt + 3.5 * bt + 20000 + bt, 2);
}

TEST(SimPacedLine, WithoutABaudRateOnlyTheTurnaroundIsAdded) {
    const Clock::time_point t0{};
    SimPacedLine line({0, 7});
    const auto timed = line.schedule(t0, 8, {{0, {1, 2, 3}}, {20, {4}}});
    ASSERT_EQ(timed.size(), 2u);
    EXPECT_EQ(timed[0].due, t0 + milliseconds(7));
    EXPECT_EQ(timed[0].bytes.size(), 3u);
    EXPECT_EQ(timed[1].due, t0 + milliseconds(27));
}

}  // namespace
}  // namespace tessarin
