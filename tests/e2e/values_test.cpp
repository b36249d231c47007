// Every I/O type, word order and read function against the pymodbus slave, on every kind of
// line: the value texts are those of the seeded registers, and the data logs on disk hold exactly
// the samples that were shown.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "acquisition/word_order.h"
#include "slave_line.h"

namespace tessarin {
namespace {

using namespace test;

// The seeded tables are listed in modbus_slave.py.
const ExpectedChannel kChannels[] = {
    {"HoldS16", {1, kReadHolding, 0, kS16, 0}, "-1234"},
    {"HoldU16", {1, kReadHolding, 1, kU16, 0}, "54321"},
    {"HoldL32", {1, kReadHolding, 2, kL32, 0}, "-123456789"},
    {"HoldUL32", {1, kReadHolding, 4, kUL32, 0}, "3000000000"},
    {"HoldF32", {1, kReadHolding, 6, kF32, 2}, "123.46"},
    {"InS16", {1, kReadInput, 0, kS16, 1}, "-0.2"},
    {"InU16", {1, kReadInput, 1, kU16, 2}, "400.00"},
    {"InL32", {1, kReadInput, 2, kL32, 0}, "-7"},
    {"InUL32", {1, kReadInput, 4, kUL32, 3}, "4294967.295"},
    {"InF32", {1, kReadInput, 6, kF32, 6}, "-45.500000"},
    {"Coil0", {1, kReadCoils, 0, kU16, 0}, "1"},
    {"Coil1", {1, kReadCoils, 1, kU16, 0}, "0"},
    {"Coil3", {1, kReadCoils, 3, kU16, 0}, "1"},
    {"Slave2U16", {2, kReadHolding, 0, kU16, 0}, "2222"},
    {"Slave2Coil1", {2, kReadCoils, 1, kU16, 0}, "1"},
    {"Input1", {1, kReadDiscrete, 1, kU16, 0}, "1"},
    {"Input3", {1, kReadDiscrete, 3, kU16, 0}, "0"},
    {"Input4", {1, kReadDiscrete, 4, kU16, 0}, "1"},
    // One set of registers in every word order, then one value stored in each order.
    {"WordsS64", {4, kReadHolding, 0, kS64, 0, kWordsABCD}, "81985529216486895"},
    {"WordsS64CDAB", {4, kReadHolding, 0, kS64, 0, kWordsCDAB}, "-3607513407803686621"},
    {"WordsU64CDAB", {4, kReadHolding, 0, kU64, 0, kWordsCDAB}, "14839230665905864995"},
    {"WordsU64BADC", {4, kReadHolding, 0, kU64, 2, kWordsBADC}, "25224108152325365.25"},
    {"WordsS64DCBA", {4, kReadHolding, 0, kS64, 0, kWordsDCBA}, "-1167088121787636991"},
    {"WordsL32", {4, kReadHolding, 2, kL32, 0, kWordsABCD}, "-1985229329"},
    {"WordsL32CDAB", {4, kReadHolding, 2, kL32, 0, kWordsCDAB}, "-839939669"},
    {"WordsUL32BADC", {4, kReadHolding, 2, kUL32, 0, kWordsBADC}, "2877943757"},
    {"WordsUL32DCBA", {4, kReadHolding, 2, kUL32, 1, kWordsDCBA}, "402323341.7"},
    {"F64", {4, kReadHolding, 4, kF64, 4, kWordsABCD}, "-1234.5678"},
    {"F64CDAB", {4, kReadHolding, 8, kF64, 2, kWordsCDAB}, "-1234.57"},
    {"F64BADC", {4, kReadHolding, 12, kF64, 6, kWordsBADC}, "-1234.567800"},
    {"F64DCBA", {4, kReadHolding, 16, kF64, 0, kWordsDCBA}, "-1235"},
    {"F32DCBA", {4, kReadHolding, 20, kF32, 2, kWordsDCBA}, "123.46"},
    {"U64Max", {4, kReadHolding, 22, kU64, 0}, "18446744073709551615"},
    {"S64MinusOne", {4, kReadHolding, 22, kS64, 3}, "-0.001"},
};

class EveryType : public SlaveLine, public ::testing::WithParamInterface<LineKind> {
protected:
    void SetUp() override {
        if (const std::string why = lineUnavailable(GetParam()); !why.empty()) GTEST_SKIP() << why;
        bringUp(GetParam());
    }
};

TEST_P(EveryType, ShowsTheSlavesValuesAndLogsEverySample) {
    for (const ExpectedChannel& c : kChannels)
        ASSERT_NO_FATAL_FAILURE(rig.start(rig.channel(c.name, c.source)));

    // Two samples each: the second shows the channel is polled on, not read once.
    const bool polled = rig.waitFor(
        [&] {
            for (const ExpectedChannel& c : kChannels)
                if (rig.points(c.name) < 2) return false;
            return true;
        },
        20'000);
    for (const ExpectedChannel& c : kChannels) {
        EXPECT_EQ(rig.value(c.name), c.text) << c.name;
        EXPECT_GE(rig.points(c.name), 2u) << c.name;
    }
    ASSERT_TRUE(polled);
    // Records reach the disk about a second after their sampling, with no stop needed.
    const bool onDisk = rig.waitFor(
        [&] {
            for (const ExpectedChannel& c : kChannels)
                if (std::string(c.text) != "0" &&
                    readDataLog(rig.dataLog(c.name)).records.size() < 2)
                    return false;
            return true;
        },
        5'000);
    EXPECT_TRUE(onDisk);

    rig.mgr().StopAllChannels();
    rig.drain();  // a visit under way at the stop may have delivered one more sample
    for (const ExpectedChannel& c : kChannels) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(std::filesystem::exists(rig.errorLog(c.name)))
            << readFile(rig.errorLog(c.name));
        const ChartSeries& shown = *rig.series(c.name);
        for (size_t i = 0; i < shown.size(); ++i) ASSERT_DOUBLE_EQ(shown.y(i), std::stod(c.text));
        if (std::string(c.text) == "0") continue;  // a "0" reading is shown but not logged

        const DataLogFile log = readDataLog(rig.dataLog(c.name));
        EXPECT_TRUE(log.wellFormed);
        EXPECT_EQ(log.header, (std::vector<std::string>{c.name, std::string("Title of ") + c.name,
                                                        std::to_string(c.source.valueFormat)}));
        ASSERT_EQ(log.records.size(), shown.size());
        for (size_t i = 0; i < log.records.size(); ++i) {
            EXPECT_EQ(log.records[i].number, int(i));
            EXPECT_EQ(log.records[i].value, c.text);
            EXPECT_NEAR(log.records[i].time, shown.x(i), 1e-9);  // written to 10 decimals
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, EveryType,
                         ::testing::Values(kTcpRtu, kTcpAscii, kPtyRtu, kPtyAscii, kTcpMbap),
                         lineKindName);

}  // namespace
}  // namespace tessarin
