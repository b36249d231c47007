// Merged reads over a pseudo-terminal that the simulated slave paces as a 9600-baud line:
// a device made through the wizard keeps merging at the next start, where its channels,
// started together, are due together: one request reads them all, and every channel shows
// its own register's value in its own type and word order.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "acquisition/word_order.h"
#include "manager_rig.h"
#include "sim/sim_server.h"
#include "support/support.h"

namespace tessarin {
namespace {

using namespace test;

TEST(MergedReads, APacedSerialLineReadsTheChannelsOfASlaveInOneRequest) {
    SimConfig config;
    config.link = SimLink::Pty;
    config.slaveIds = {1};
    config.pace = {9600, 2};
    const std::pair<uint16_t, uint16_t> preset[] = {
        {100, 1000},   {101, 0xFFFE}, {102, 0x0001}, {103, 0x0002}, {104, 0x0002},
        {105, 0x0001}, {106, 0x4048}, {107, 0xF5C3}, {108, 0},      {109, 0},
        {110, 0},      {111, 7},      {120, 0x8000},
    };
    for (const auto& [address, value] : preset) config.presetHolding[address] = value;
    const ExpectedChannel channels[] = {
        {"U16", {1, kReadHolding, 100, kU16, 0}, "1000"},
        {"S16", {1, kReadHolding, 101, kS16, 0}, "-2"},
        {"L32", {1, kReadHolding, 102, kL32, 0}, "65538"},
        {"UL32CDAB", {1, kReadHolding, 104, kUL32, 0, kWordsCDAB}, "65538"},
        {"F32", {1, kReadHolding, 106, kF32, 2}, "3.14"},
        {"U64", {1, kReadHolding, 108, kU64, 0}, "7"},
        // Eight registers behind the U64: the largest gap a new device spans.
        {"Far", {1, kReadHolding, 120, kS16, 0}, "-32768"},
    };
    const size_t count = std::size(channels);

    TempDir home;
    SimServer slave(config);
    ASSERT_TRUE(slave.start()) << slave.error();
    {
        ManagerRig rig(home.str());
        ASSERT_NO_FATAL_FAILURE(rig.useSerial(slave.ptyPath(), Framing::Rtu));
        for (const ExpectedChannel& c : channels)
            ASSERT_NO_FATAL_FAILURE(rig.start(rig.channel(c.name, c.source)));
        const auto totalPoints = [&] {
            size_t n = 0;
            for (const ExpectedChannel& c : channels) n += rig.points(c.name);
            return n;
        };
        const auto allShown = [&] {
            for (const ExpectedChannel& c : channels)
                if (rig.value(c.name) != c.text) return false;
            return true;
        };
        ASSERT_TRUE(rig.waitFor(allShown, 20'000));
        rig.mgr().StopAllChannels();
        rig.make();
        rig.mgr().FormCreate();
        ASSERT_EQ(rig.mgr().thread(0).GetMergeGap(), kNewDeviceMergeGap);
        ASSERT_TRUE(rig.waitFor(allShown, 20'000));

        const size_t points0 = totalPoints();
        const uint64_t requests0 = slave.stats().requests;
        ASSERT_TRUE(rig.waitFor([&] { return totalPoints() >= points0 + 4 * count; }, 20'000));
        const size_t points = totalPoints() - points0;
        const uint64_t requests = slave.stats().requests - requests0;
        // Once merged, a sweep is one request for all of them: a request per channel at most
        // at the edges of the window.
        EXPECT_LE(requests * count, points + 2 * count)
            << requests << " requests, " << points << " samples";
        for (const ExpectedChannel& c : channels) {
            EXPECT_EQ(rig.value(c.name), c.text) << c.name;
            EXPECT_FALSE(std::filesystem::exists(rig.errorLog(c.name)))
                << readFile(rig.errorLog(c.name));
        }
        rig.mgr().StopAllChannels();
    }
    slave.stop();
}

}  // namespace
}  // namespace tessarin
