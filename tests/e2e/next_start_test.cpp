// The program's exit and next start against the real slave: the data logged before the exit
// comes back into the charts, and logging goes on in the next file with the record numbers
// running on.
#include <gtest/gtest.h>

#include <map>

#include "acquisition/word_order.h"
#include "slave_line.h"

namespace tessarin {
namespace {

using namespace test;

class NextStart : public SlaveLine {
protected:
    void SetUp() override {
        if (const std::string why = lineUnavailable(kTcpRtu); !why.empty()) GTEST_SKIP() << why;
        bringUp(kTcpRtu);
    }
};

TEST_F(NextStart, ReloadsTheStoredPointsAndLogsOnInTheNextFile) {
    const struct {
        const char* name;
        Source source;
        const char* text;
        double y;
    } channels[] = {
        {"Flow", {1, kReadHolding, 8, kU16, 0}, "42", 42},
        {"Temp", {1, kReadHolding, 6, kF32, 2}, "123.46", 123.46},
        // Beyond 2^53 the chart holds the nearest double; the log keeps every digit.
        {"Wide",
         {4, kReadHolding, 0, kU64, 2, kWordsCDAB},
         "148392306659058649.95",
         148392306659058649.95},
        {"Input", {1, kReadDiscrete, 1, kU16, 0}, "1", 1},
    };
    for (const auto& c : channels)
        ASSERT_NO_FATAL_FAILURE(rig.start(rig.channel(c.name, c.source)));
    const auto eachHas = [&](auto enough) {
        for (const auto& c : channels)
            if (!enough(c.name)) return false;
        return true;
    };
    ASSERT_TRUE(
        rig.waitFor([&] { return eachHas([&](auto n) { return rig.points(n) >= 3; }); }, 10'000));

    // The exit: every channel stops and writes its pending records, then the manager goes.
    rig.mgr().StopAllChannels();
    std::vector<DataLogFile> first;
    for (const auto& c : channels) first.push_back(readDataLog(rig.dataLog(c.name)));
    rig.make();
    rig.mgr().FormCreate();

    for (size_t k = 0; k < std::size(channels); ++k) {
        const auto& c = channels[k];
        SCOPED_TRACE(c.name);
        const auto& records = first[k].records;
        ASSERT_GE(records.size(), 3u);
        const ChartSeries* reloaded = rig.series(c.name);
        ASSERT_NE(reloaded, nullptr);
        ASSERT_EQ(reloaded->size(), records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_NEAR(reloaded->x(i), records[i].time, 1e-9);
            EXPECT_DOUBLE_EQ(reloaded->y(i), c.y);
        }
        int d = 0, s = 0;
        ASSERT_TRUE(rig.locate(c.name, d, s));
        // The thread polls already and its first sample writes these: look between two passes.
        TSeriThread& thread = rig.mgr().thread(d);
        thread.HoldPasses();
        EXPECT_EQ(thread.RecordNumber(s), records.back().number + 1);
        EXPECT_EQ(thread.Slot(s).fileNumber, 2);
        thread.ResumePasses();
    }

    std::map<std::string, size_t> reloaded;
    for (const auto& c : channels) reloaded[c.name] = rig.points(c.name);
    EXPECT_TRUE(rig.waitFor(
        [&] { return eachHas([&](auto n) { return rig.points(n) > reloaded[n] + 1; }); }, 10'000));
    for (size_t k = 0; k < std::size(channels); ++k) {
        const auto& c = channels[k];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rig.value(c.name), c.text);
        // The first sample after the start opened the next file with its header.
        const DataLogFile next = readDataLog(rig.dataLog(c.name, 1, 2));
        EXPECT_TRUE(next.wellFormed);
        EXPECT_EQ(next.header, (std::vector<std::string>{c.name, std::string("Title of ") + c.name,
                                                         std::to_string(c.source.valueFormat)}));
        ASSERT_FALSE(next.records.empty());
        EXPECT_EQ(next.records[0].number, first[k].records.back().number + 1);
        EXPECT_EQ(next.records[0].value, c.text);
    }
}

}  // namespace
}  // namespace tessarin
