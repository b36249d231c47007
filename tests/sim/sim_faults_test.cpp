/*
 * Runs requests through a simulated slave with faults switched on and checks the chunks it hands
 * back. A request is built as bytes, cut into a frame by `frameOf` and given to
 * `SimDevice::handle`; the delay and split test calls `replyChunks` directly instead. Random
 * faults follow the seed given to the device, so the counts repeat from run to run. A device keeps
 * its written registers and its place in the random sequence between calls, so each test builds
 * its own.
 */
#include "sim/sim_faults.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "sim/sim_device.h"
#include "sim_frames.h"

namespace tessarin {
namespace {

using test::rtu;
using test::text;

// Asks slave 1 for register 10, which holds the constant 42 (0x2A). The reply is therefore the
// same seven bytes every time, and any difference comes from a fault.
const std::vector<uint8_t> kRead = rtu("01 03 00 0A 00 01");
const std::vector<uint8_t> kReply = rtu("01 03 02 00 2A");

// The result of `next()` is dereferenced unchecked, so `raw` must hold a whole frame with a good
// checksum. A new framer for each call means nothing is left over from the last one.
SimFrame frameOf(SimFraming framing, const std::vector<uint8_t>& raw) {
    SimFramer framer(framing);
    framer.push(raw.data(), raw.size());
    return *framer.next();
}

TEST(SimFaults, EchoComesFirstAndAlsoWithoutReply) {
    SimFaults faults;
    faults.echo = true;
    SimDevice device(SimFraming::Rtu, {1}, faults, 1);

    auto out = device.handle(frameOf(SimFraming::Rtu, kRead), 0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].bytes, kRead);
    EXPECT_EQ(out[1].bytes, kReply);

    // The adapter hears its own request whether or not a slave answers.
    auto other = rtu("05 03 00 0A 00 01");
    // Slave 5 is not among the device's addresses, so the echo is all that comes back.
    out = device.handle(frameOf(SimFraming::Rtu, other), 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].bytes, other);

    const std::string ascii = ":0103000A0001F1\r\n";
    SimDevice asciiDevice(SimFraming::Ascii, {1}, faults, 1);
    std::string all;
    // The chunks are joined before comparing, so only their order and content count: 17 characters
    // of echo, then 15 of reply.
    for (auto& c : asciiDevice.handle(frameOf(SimFraming::Ascii, text(ascii)), 0)) {
        all += text(c.bytes);
    }
    EXPECT_EQ(all, ascii + ":010302002AD0\r\n");  // 32 characters
}

// Counts over 1000 requests; with a fixed seed the outcome is fixed too.
struct Tally {
    // Each request adds to just one of the three counters, so together they make 1000.
    int good = 0;
    int corrupt = 0;
    int silent = 0;
};

// Expects one chunk for each answered request, so `faults` must not ask for an echo or a split.
Tally run(const SimFaults& faults, uint64_t seed) {
    SimDevice device(SimFraming::Rtu, {1}, faults, seed);
    Tally tally;
    for (int i = 0; i < 1000; ++i) {
        auto out = device.handle(frameOf(SimFraming::Rtu, kRead), 0);
        if (out.empty()) {
            ++tally.silent;
            continue;
        }
        EXPECT_EQ(out.size(), 1u);
        const auto& reply = out[0].bytes;
        // Only the last byte is left out. The CRC goes out low byte first, so its low byte has to
        // stay right too and only the high byte may be spoiled.
        EXPECT_EQ(std::vector<uint8_t>(reply.begin(), reply.end() - 1),
                  std::vector<uint8_t>(kReply.begin(), kReply.end() - 1))
            << "only the checksum is spoiled";
        (test::rtuCrcGood(reply) ? tally.good : tally.corrupt)++;
    }
    return tally;
}

TEST(SimFaults, SharesFollowThePercentagesAndTheSeed) {
    SimFaults badCrc;
    badCrc.badCrcPercent = 30;
    Tally a = run(badCrc, 42);
    EXPECT_EQ(a.silent, 0);
    // 300 are expected from 1000 requests at 30 percent, with a standard deviation of about 14.5;
    // the bounds lie nearly five deviations away on either side.
    EXPECT_GT(a.corrupt, 230);
    EXPECT_LT(a.corrupt, 370);
    Tally again = run(badCrc, 42);
    EXPECT_EQ(again.corrupt, a.corrupt) << "same seed, same run";

    SimFaults noReply;
    noReply.noReplyPercent = 20;
    Tally b = run(noReply, 42);
    EXPECT_EQ(b.corrupt, 0);
    EXPECT_GT(b.silent, 140);
    EXPECT_LT(b.silent, 260);

    SimFaults extremes;
    extremes.badCrcPercent = 100;
    EXPECT_EQ(run(extremes, 1).corrupt, 1000);
    extremes.noReplyPercent = 100;
    // Both faults now stand at 100 percent, as the struct is reused. Silence wins: a request that
    // gets no reply has no checksum to spoil.
    EXPECT_EQ(run(extremes, 1).silent, 1000);
    EXPECT_EQ(run(SimFaults{}, 1).good, 1000);
}

TEST(SimFaults, DroppedRequestsAreNotExecuted) {
    SimFaults faults;
    faults.noReplyPercent = 50;
    SimDevice device(SimFraming::Rtu, {1}, faults, 3);
    uint16_t acknowledged = 0;  // the scratch register starts at 0
    int droppedWrites = 0;
    int checkedReads = 0;
    // Each write carries a new value, so a read shows which write was the last to take effect. If
    // 7 is dropped after 6 was acknowledged, the read has to give 6.
    for (uint16_t value = 1; value <= 200; ++value) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "01 06 00 64 %02X %02X", value >> 8, value & 0xFF);
        auto write = rtu(hex);
        if (device.handle(frameOf(SimFraming::Rtu, write), 0).empty()) {
            ++droppedWrites;
        } else {
            acknowledged = value;
        }
        auto out = device.handle(frameOf(SimFraming::Rtu, rtu("01 03 00 64 00 01")), 0);
        // Reads are dropped at the same rate as writes, and a dropped one leaves nothing to
        // compare.
        if (out.empty()) continue;
        ASSERT_EQ(out[0].bytes.size(), 7u);
        EXPECT_EQ(out[0].bytes[3] << 8 | out[0].bytes[4], acknowledged) << value;
        ++checkedReads;
    }
    // About 100 of 200 are expected for each count; the bounds make sure that both paths were
    // really exercised.
    EXPECT_GT(droppedWrites, 50);
    EXPECT_GT(checkedReads, 50);
}

// A refused register is a hole in the map: every read of registers that spans it gets
// exception 2, of holding and input registers alike; coils and writes are not affected.
TEST(SimFaults, ReadsSpanningARefusedRegisterGetIllegalDataAddress) {
    SimFaults faults;
    faults.refused = {5};
    SimDevice device(SimFraming::Rtu, {1}, faults, 1);
    // The reads probe the edges of register 5: 4 to 5 and 0 to 9 include it, while 4 alone and 6
    // to 7 stop just short of it on either side.
    const struct {
        const char* request;
        bool refused;
    } cases[] = {
        {"01 03 00 05 00 01", true},  {"01 04 00 00 00 0A", true},  {"01 03 00 04 00 02", true},
        {"01 03 00 04 00 01", false}, {"01 03 00 06 00 02", false}, {"01 01 00 05 00 01", false},
        {"01 06 00 05 00 07", false},
    };
    for (const auto& c : cases) {
        const auto out = device.handle(frameOf(SimFraming::Rtu, rtu(c.request)), 0);
        ASSERT_EQ(out.size(), 1u) << c.request;
        // An exception reply sets the top bit of the function code, 0x03 becoming 0x83, and
        // carries the exception code in the next byte.
        const bool exception = out[0].bytes[1] & 0x80;
        EXPECT_EQ(exception, c.refused) << c.request;
        if (c.refused) {
            EXPECT_EQ(out[0].bytes[2], 2) << c.request;
        }
    }
}

TEST(SimFaults, DelayAndSplit) {
    SimFaults faults;
    faults.delayMs = 30;
    auto whole = replyChunks(faults, kReply);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].delayMs, 30);
    EXPECT_EQ(whole[0].bytes, kReply);

    faults.split = true;
    faults.splitGapMs = 15;
    auto halves = replyChunks(faults, kReply);
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_EQ(halves[0].delayMs, 30);
    // Both delays count from the same start, so the second half has 30 + 15 ms and not the gap
    // alone.
    EXPECT_EQ(halves[1].delayMs, 45);
    // Where the cut falls is left open; both halves must hold something and join to the whole
    // reply.
    EXPECT_FALSE(halves[0].bytes.empty());
    EXPECT_FALSE(halves[1].bytes.empty());
    auto joined = halves[0].bytes;
    joined.insert(joined.end(), halves[1].bytes.begin(), halves[1].bytes.end());
    EXPECT_EQ(joined, kReply);
}

}  // namespace
}  // namespace tessarin
