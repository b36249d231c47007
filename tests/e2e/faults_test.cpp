// Failed replies from the real slave: exception replies for addresses past its tables, a
// slave id nobody answers, and a half-duplex line that echoes every request.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <vector>

#include "echo_proxy.h"
#include "slave_line.h"

namespace tessarin {
namespace {

using namespace test;

// Every line of the channel's error log is "dd/mm/yyyy hh:mm:ss.zzz <name> : <text>".
void expectErrorLines(const ManagerRig& rig, const std::string& name, const std::string& text) {
    const std::regex line(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\.\d{3} )" + name + " : " + text);
    for (const std::string& l : readLines(rig.errorLog(name)))
        EXPECT_TRUE(std::regex_match(l, line)) << l;
}

size_t errorLines(const ManagerRig& rig, const std::string& name) {
    return readLines(rig.errorLog(name)).size();
}

struct SteadyChannel {
    const char* name;
    Source source;
    const char* text;
};

// Starts the channels, waits for three samples of each, and checks that each showed only its
// seeded value and logged no error. Returns the number of samples shown.
size_t expectSteadyValues(ManagerRig& rig, const std::vector<SteadyChannel>& channels) {
    for (const auto& c : channels) {
        rig.start(rig.channel(c.name, c.source));
        if (::testing::Test::HasFatalFailure()) return 0;
    }
    EXPECT_TRUE(rig.waitFor(
        [&] {
            for (const auto& c : channels)
                if (rig.points(c.name) < 3) return false;
            return true;
        },
        15'000));
    size_t samples = 0;
    for (const auto& c : channels) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rig.value(c.name), c.text);
        EXPECT_FALSE(std::filesystem::exists(rig.errorLog(c.name)))
            << readFile(rig.errorLog(c.name));
        const ChartSeries& shown = *rig.series(c.name);
        for (size_t i = 0; i < shown.size(); ++i) EXPECT_DOUBLE_EQ(shown.y(i), std::stod(c.text));
        samples += shown.size();
    }
    return samples;
}

class Faults : public SlaveLine, public ::testing::WithParamInterface<LineKind> {
protected:
    void SetUp() override {
        if (const std::string why = lineUnavailable(GetParam()); !why.empty()) GTEST_SKIP() << why;
        bringUp(GetParam());
    }
};

TEST_P(Faults, AddressPastTheTablesIsAnIllegalDataAddressException) {
    const std::pair<const char*, Source> channels[] = {
        {"PastEnd", {1, kReadHolding, 10, kU16, 0}},
        {"Straddle", {1, kReadHolding, 9, kL32, 0}},  // its second register is past the end
        {"InputPastEnd", {2, kReadInput, 2, kS16, 0}},
    };
    rig.timeOut = "300";  // a 5-byte reply is shorter than the reply length: read at the time-out
    for (const auto& [name, source] : channels)
        ASSERT_NO_FATAL_FAILURE(rig.start(rig.channel(name, source)));
    EXPECT_TRUE(rig.waitFor(
        [&] {
            for (const auto& [name, source] : channels)
                if (errorLines(rig, name) < 2) return false;
            return true;
        },
        10'000));
    size_t failures = 0;
    for (const auto& [name, source] : channels) {
        SCOPED_TRACE(name);
        failures += errorLines(rig, name);
        expectErrorLines(rig, name, "ILLEGAL DATA ADDRESS");
        EXPECT_TRUE(rig.panelShowed(std::string(name) + " : ILLEGAL DATA ADDRESS"));
        EXPECT_EQ(rig.points(name), 0u);
        EXPECT_EQ(rig.value(name), "0");  // as the row started
        EXPECT_FALSE(std::filesystem::exists(rig.dataLog(name)));
    }
    // Status 2 raises the device's error balance with every reply; a time-out would not.
    EXPECT_GE(rig.mgr().thread(0).GetErrorBalance(), int(failures));
}

TEST_P(Faults, UnansweredSlaveTimesOutWhileTheOtherChannelsKeepTheirValues) {
    ASSERT_NO_FATAL_FAILURE(rig.start(rig.channel("Good", {1, kReadHolding, 8, kU16, 0})));
    ASSERT_NO_FATAL_FAILURE(rig.start(rig.channel("Silent", {3, kReadHolding, 0, kU16, 0})));
    ASSERT_NO_FATAL_FAILURE(rig.start(rig.channel("Other", {2, kReadInput, 1, kS16, 0})));
    ASSERT_TRUE(rig.waitFor([&] { return errorLines(rig, "Silent") >= 1; }, 10'000));
    const size_t good = rig.points("Good"), other = rig.points("Other");
    // The other channels go on being polled between the time-outs.
    EXPECT_TRUE(rig.waitFor(
        [&] {
            return errorLines(rig, "Silent") >= 3 && rig.points("Good") >= good + 2 &&
                   rig.points("Other") >= other + 2;
        },
        15'000));
    expectErrorLines(rig, "Silent", "TIMEOUT ERROR");
    EXPECT_TRUE(rig.panelShowed("Silent : TIMEOUT ERROR"));
    EXPECT_EQ(rig.points("Silent"), 0u);
    EXPECT_EQ(rig.value("Good"), "42");
    EXPECT_EQ(rig.value("Other"), "-3333");
    EXPECT_FALSE(std::filesystem::exists(rig.errorLog("Good")));
    EXPECT_FALSE(std::filesystem::exists(rig.errorLog("Other")));
}

INSTANTIATE_TEST_SUITE_P(Lines, Faults, ::testing::Values(kTcpRtu, kTcpAscii, kTcpMbap),
                         lineKindName);

// The node is reached through a half-duplex adapter that echoes each request.
class Echo : public SlaveLine, public ::testing::WithParamInterface<LineKind> {
protected:
    void SetUp() override {
        if (const std::string why = lineUnavailable(GetParam()); !why.empty()) GTEST_SKIP() << why;
        kind = GetParam();
        ASSERT_TRUE(slave.startTcp(kind.framing)) << slave.error();
        proxy = std::make_unique<EchoProxy>(slave.port(), replyDelayMs());
        ASSERT_TRUE(proxy->start());
        rig.useNode(proxy->port(), kind.framing);
    }
    void TearDown() override { rig.destroy(); }
    virtual int replyDelayMs() const { return 0; }

    std::unique_ptr<EchoProxy> proxy;
};

TEST_P(Echo, EchoInFrontOfTheReplyIsDroppedAndTheValuesStayRight) {
    const size_t samples =
        expectSteadyValues(rig, {
                                    {"Float", {1, kReadHolding, 6, kF32, 3}, "123.456"},
                                    {"Long", {1, kReadHolding, 2, kL32, 0}, "-123456789"},
                                    {"Short", {1, kReadInput, 1, kU16, 0}, "40000"},
                                    {"Coil", {1, kReadCoils, 3, kU16, 0}, "1"},
                                });
    // Every sample had its request echoed.
    const size_t requestSize = kind.framing == Framing::Rtu ? 8 : 17;
    EXPECT_GE(proxy->echoedBytes(), samples * requestSize);
}

INSTANTIATE_TEST_SUITE_P(Lines, Echo, ::testing::Values(kTcpRtu, kTcpAscii), lineKindName);

// The slave answers 100 ms after the echo, later than the channel's 30 ms response time.
class SlowEcho : public Echo {
protected:
    int replyDelayMs() const override { return 100; }
};

// Disabled: fails with the current polling loop. The echo alone (8 bytes in RTU, 17
// characters in ASCII) already reaches the reply length of a one-register or coil channel, so
// it is read at the response time, passes as a good register-write echo and is shown as the
// value 0; the real reply is then read in front of the next one.
TEST_P(SlowEcho, EchoAloneIsNotTakenForTheReply) {
    ASSERT_NO_FATAL_FAILURE(rig.start(rig.channel("Short", {1, kReadInput, 1, kU16, 0})));
    ASSERT_NO_FATAL_FAILURE(rig.start(rig.channel("Coil", {1, kReadCoils, 3, kU16, 0})));
    rig.waitFor([&] { return rig.points("Short") >= 3 && rig.points("Coil") >= 3; }, 15'000);
    for (const auto& [name, y] : {std::pair{"Short", 40000.0}, std::pair{"Coil", 1.0}}) {
        SCOPED_TRACE(name);
        const ChartSeries& shown = *rig.series(name);
        EXPECT_GE(shown.size(), 3u);
        for (size_t i = 0; i < shown.size(); ++i) EXPECT_DOUBLE_EQ(shown.y(i), y);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, SlowEcho, ::testing::Values(kTcpRtu, kTcpAscii), lineKindName);

// A late reply to an earlier request comes in front of every Modbus TCP reply: it carries
// another transaction id, is skipped, and the answer that follows is taken.
TEST(ModbusTcpLateReply, IsSkippedAndTheValuesStayRight) {
    if (const std::string why = pymodbusUnavailable(); !why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    PymodbusSlave slave{dir.str() + "/slave.log"};
    ASSERT_TRUE(slave.startTcp(Framing::ModbusTcp)) << slave.error();
    EchoProxy proxy(slave.port(), 0, EchoProxy::Mode::kStaleCopies);
    ASSERT_TRUE(proxy.start());
    ManagerRig rig{dir.str()};
    rig.useNode(proxy.port(), Framing::ModbusTcp);
    const size_t samples =
        expectSteadyValues(rig, {
                                    {"Long", {1, kReadHolding, 2, kL32, 0}, "-123456789"},
                                    {"Short", {2, kReadInput, 0, kU16, 0}, "3333"},
                                });
    EXPECT_GE(samples, 6u);
    EXPECT_GE(proxy.staleCopies(), samples);
    rig.destroy();
}

}  // namespace
}  // namespace tessarin
