// Scaled channels against the real slave: the channel list, the chart and the data log carry
// the engineering value, and the next start reloads it into the chart and scales on.
#include <gtest/gtest.h>

#include "channels/channel_file.h"
#include "slave_line.h"

namespace tessarin {
namespace {

using namespace test;

class Scaling : public SlaveLine {
protected:
    void SetUp() override {
        if (const std::string why = lineUnavailable(kTcpRtu); !why.empty()) GTEST_SKIP() << why;
        bringUp(kTcpRtu);
    }
};

TEST_F(Scaling, EngineeringValuesAreShownLoggedAndReloaded) {
    // The seeded tables are listed in modbus_slave.py.
    const struct {
        const char* name;
        Source source;
        const char* factor;
        const char* offset;
        const char* text;
        double y;
    } channels[] = {
        {"Level", {1, kReadHolding, 8, kU16, 1}, "0.5", "-1", "20.0", 20},         // 42
        {"Temp", {1, kReadHolding, 6, kF32, 2}, "10", "0.5", "1235.06", 1235.06},  // 123.456
        {"Alarm", {1, kReadCoils, 0, kU16, 0}, "100", "", "100", 100},             // on
    };
    for (const auto& c : channels) {
        WizardFields f = rig.channel(c.name, c.source);
        f.scaleFactor = c.factor;
        f.scaleOffset = c.offset;
        ASSERT_NO_FATAL_FAILURE(rig.start(f));
    }
    ASSERT_TRUE(rig.waitFor(
        [&] {
            for (const auto& c : channels)
                if (rig.points(c.name) < 3) return false;
            return true;
        },
        10'000));
    for (const auto& c : channels) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rig.value(c.name), c.text);
        const ChartSeries* own = rig.series(c.name);
        ASSERT_NE(own, nullptr);
        EXPECT_DOUBLE_EQ(own->y(0), c.y);
    }

    rig.mgr().StopAllChannels();
    std::vector<DataLogFile> first;
    for (const auto& c : channels) {
        SCOPED_TRACE(c.name);
        first.push_back(readDataLog(rig.dataLog(c.name)));
        ASSERT_GE(first.back().records.size(), 3u);
        for (const auto& r : first.back().records) EXPECT_EQ(r.value, c.text);
    }
    const std::string level = channelFilePath(rig.mgr().paths().channelFolder, "Level");
    EXPECT_EQ(readChannelKey(level, "ScaleFactor"), "0.5");
    EXPECT_EQ(readChannelKey(level, "ScaleOffset"), "-1");

    // The next start: the stored engineering values come back into the charts, and the
    // scale read from the channel files goes on.
    rig.make();
    rig.mgr().FormCreate();
    for (size_t k = 0; k < std::size(channels); ++k) {
        const auto& c = channels[k];
        SCOPED_TRACE(c.name);
        const ChartSeries* reloaded = rig.series(c.name);
        ASSERT_NE(reloaded, nullptr);
        ASSERT_EQ(reloaded->size(), first[k].records.size());
        for (size_t i = 0; i < reloaded->size(); ++i) EXPECT_DOUBLE_EQ(reloaded->y(i), c.y);
    }
    ASSERT_TRUE(rig.waitFor(
        [&] {
            for (size_t k = 0; k < std::size(channels); ++k)
                if (rig.points(channels[k].name) <= first[k].records.size()) return false;
            return true;
        },
        10'000));
    for (const auto& c : channels) EXPECT_EQ(rig.value(c.name), c.text) << c.name;
}

}  // namespace
}  // namespace tessarin
