#include "acquisition/seri_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "acquisition/checksums.h"
#include "acquisition/modbus_ascii.h"
#include "acquisition/modbus_rtu.h"
#include "polling_fixture.h"
#include "sim/sim_faults.h"
#include "support/channel_fakes.h"
#include "support/support.h"

namespace tessarin {
namespace {

using test::FakeLine;
using test::PollingFixture;
using test::RecordingViews;
using test::rtuReply;
using test::TempDir;
using test::VirtualClock;

TEST_F(PollingFixture, WalksTheChannelListInACircle) {
    struct Case {
        int count;
        int device;
        std::vector<int> slots;
    } cases[] = {
        {3, 0, {0, 1, 2, 0, 1, 2, 0}},
        {1, 0, {0, 0, 0}},
        {0, 0, {0, 0}},
        {5, kRegisterWriterIndex, {0, 0, 0, 0}},  // the register writer polls slot 0 only
    };
    for (const auto& c : cases) {
        thread->SetChannelListCount(c.count);
        thread->SetDeviceIndex(c.device);
        walk = -1;
        for (int expected : c.slots) {
            thread->RunPass(walk);
            EXPECT_EQ(thread->CurrentSlot(), expected) << "count " << c.count;
        }
    }
}

TEST_F(PollingFixture, IdleDeviceSleepsHalfASecondPerPass) {
    thread->SetRunningCount(0);
    passes(2);
    EXPECT_EQ(clock.sleptMs, 2u * 500u);
}

// Nothing due: one wake-up per due time, not one per millisecond.
TEST_F(PollingFixture, DeviceWithNothingDueWakesOnlyWhenASlotIsDue) {
    const struct {
        int channels;
        uint32_t interval;
        uint64_t mostWakeUpsPerSecond;
    } cases[] = {{1, 1000, 3}, {3, 1000, 8}, {1, 60'000, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        make(false);
        for (int k = 0; k < c.channels; ++k) channel(k, c.interval, 50, 500);
        answerAfter(5);
        open(c.channels);
        runForMs(1000);  // every channel has had its first request
        const uint64_t before = clock.sleeps;
        const size_t writesBefore = line->writes.size();
        runForMs(20'000);
        const uint64_t perSecond = (clock.sleeps - before) / 20;
        EXPECT_LE(perSecond, c.mostWakeUpsPerSecond) << clock.sleeps - before;
        // And the slots are still served on time.
        const size_t expected = size_t(c.channels) * (20'000 / (c.interval + 1));
        EXPECT_GE(line->writes.size() - writesBefore + 1, expected);
    }
}

TEST_F(PollingFixture, SlotIsDueOnlyAfterItsIntervalHasPassed) {
    channel(0, 1000, 50, 500);
    answerAfter(10);
    open(1);
    runForMs(3000);
    ASSERT_GE(line->writeTimesMs.size(), 2u);
    // Elapsed (truncated ms) must exceed 1000, so 1001 ms apart exactly.
    for (size_t k = 1; k < line->writeTimesMs.size(); ++k)
        EXPECT_DOUBLE_EQ(line->writeTimesMs[k] - line->writeTimesMs[k - 1], 1001.0);
    EXPECT_EQ(line->writes[0], test::hexBytes("01 03 00 00 00 01 84 0A"));
}

// The response time no longer holds back a reply that is already whole.
TEST_F(PollingFixture, CompleteReplyIsTakenAsSoonAsItHasArrived) {
    channel(0, 1000, 50, 500);
    answerAfter(20);
    open(1);
    passes(1);
    ASSERT_FALSE(line->readTimesMs.empty());
    EXPECT_DOUBLE_EQ(line->readTimesMs.back() - line->writeTimesMs[0], 20.0);
    auto samples = views.samples();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].text, "42");
}

// The simulated slave sends each reply in two pieces; the pass ends with the last piece,
// not at the time-out, whatever the framing.
TEST_F(PollingFixture, SplitReplyIsTakenWhenItsLastPieceArrives) {
    for (const SimFraming framing : {SimFraming::Rtu, SimFraming::Ascii}) {
        SCOPED_TRACE(int(framing));
        make(false);
        DeviceStr_& s = channel(0, 1000, 10, 900);
        if (framing == SimFraming::Ascii) {
            thread->SetProtocol(kProtocolAscii);
            s.replyLength = 15;
            s.requestCheck = AsciiRequestCheck(1, 3, 0, 1);
        }
        SimFaults faults;
        faults.split = true;
        faults.splitGapMs = 60;
        test::SimResponder slave{clock, framing, {1}, faults};
        slave.replyDelayMs = 20;
        slave.attach(*line);
        views.clear();
        open(1);
        passes(1);
        ASSERT_GE(line->readTimesMs.size(), 2u);  // the first piece was read on its own
        EXPECT_DOUBLE_EQ(line->readTimesMs.back() - line->writeTimesMs.back(), 80.0);
        EXPECT_EQ(views.samples().size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(logs.path() / "Ch0_error.txt"));
    }
}

// A line that hears itself with no slave behind it: the echo is all that comes, and with its
// good check it would pass for a reply of 0.
TEST_F(PollingFixture, EchoWithNoSlaveIsATimeOutNotASampleOfZero) {
    for (const int protocol : {kProtocolRtu, kProtocolAscii}) {
        make(false);
        DeviceStr_& s = channel(0, 1000, 30, 200);
        thread->SetProtocol(protocol);
        if (protocol == kProtocolAscii) {
            s.replyLength = 15;
            s.requestCheck = AsciiRequestCheck(1, 3, 0, 1);
        }
        line->onWrite = [](const std::vector<uint8_t>& req, FakeLine& l) { l.arrive(0, req); };
        open(1);
        passes(1);
        EXPECT_TRUE(views.samples().empty()) << protocol;
        EXPECT_EQ(panel.get(), "Ch0 : TIMEOUT ERROR") << protocol;
        EXPECT_NE(test::readFile(logs.path() / "Ch0_error.txt").find("TIMEOUT ERROR"),
                  std::string::npos)
            << protocol;
    }
}

TEST_F(PollingFixture, EchoAloneIsNotTakenForTheReply) {
    struct Case {
        int ioType;
        int protocol;
    } cases[] = {
        {kU16, kProtocolRtu}, {kF32, kProtocolRtu}, {kS64, kProtocolRtu}, {kU16, kProtocolAscii}};
    for (const auto& c : cases) {
        make(false);
        DeviceStr_& s = channel(0, 1000, 30, 500);
        s.ioType = uint8_t(c.ioType);
        s.quantity = uint32_t(RegistersOf(c.ioType));
        thread->SetProtocol(c.protocol);
        s.replyLength = c.protocol == kProtocolAscii ? 15 : 5 + 2 * int(s.quantity);
        s.requestCheck = c.protocol == kProtocolAscii ? AsciiRequestCheck(1, 3, 0, s.quantity)
                                                      : RtuRequestCheck(1, 3, 0, s.quantity);
        // The echo at once, the slave's reply 100 ms later: after the 30 ms response time.
        line->onWrite = [&c](const std::vector<uint8_t>& req, FakeLine& l) {
            if (c.protocol == kProtocolAscii) {
                if (req.size() != 1 || req[0] != '\n') return;  // one character per write
                l.arrive(0, std::string(":010300000001FB\r\n"));
                l.arrive(100, std::string(":0103029C401E\r\n"));  // 40000
                return;
            }
            l.arrive(0, req);
            const std::vector<uint8_t> data =
                c.ioType == kF32   ? std::vector<uint8_t>{1, 3, 4, 0x42, 0xF6, 0xE9, 0x79}
                : c.ioType == kS64 ? std::vector<uint8_t>{1, 3, 8, 0, 0, 0, 0, 0, 1, 0xE2, 0x40}
                                   : std::vector<uint8_t>{1, 3, 2, 0x9C, 0x40};
            l.arrive(100, rtuReply(data));
        };
        s.valueFormatIndex = "2";
        open(1);
        passes(1);
        auto samples = views.samples();
        ASSERT_EQ(samples.size(), 1u) << c.ioType << " " << c.protocol;
        EXPECT_EQ(samples[0].text, c.ioType == kF32   ? "123.46"
                                   : c.ioType == kS64 ? "1234.56"
                                                      : "400.00");
        EXPECT_EQ(line->bytesWaiting(), 0);  // nothing left for the next request
        views.clear();
    }
}

TEST_F(PollingFixture, TimeOutBelowTenMillisecondsEndsTheWaitAtOnce) {
    channel(0, 1000, 0, 5);
    line->onWrite = [](const std::vector<uint8_t>&, FakeLine& l) { l.arrive(0, test::bytes({1})); };
    open(1);
    passes(1);
    ASSERT_EQ(line->readTimesMs.size(), 1u);
    EXPECT_LE(line->readTimesMs[0] - line->writeTimesMs[0], 5.0);
    ASSERT_FALSE(views.messages().empty());
    EXPECT_EQ(views.messages().back(), "Ch0 : TIMEOUT ERROR");
}

TEST_F(PollingFixture, FailedReadOrSendReachesNoReplyCheck) {
    channel(0, 1000, 50, 500);
    answerAfter(10);
    open(1);
    line->failRead = true;
    passes(1);
    line->failRead = false;
    line->failWrite = true;
    runForMs(1100);  // due again after 1001 ms: the send fails
    EXPECT_EQ(line->writes.size(), 2u);
    EXPECT_TRUE(views.items().empty());
    EXPECT_EQ(thread->GetErrorBalance(), 0);
    EXPECT_FALSE(std::filesystem::exists(logs.path() / "Ch0_error.txt"));
}

TEST_F(PollingFixture, FloodOfForeignBytesIsReadInBufferSizedPiecesAndDropped) {
    channel(0, 1000, 50, 500);
    line->onWrite = [](const std::vector<uint8_t>&, FakeLine& l) {
        l.arrive(1, std::vector<uint8_t>(5000, 0x11));
    };
    open(1);
    passes(1);
    EXPECT_EQ(line->bytesWaiting(), 0);
    EXPECT_TRUE(views.samples().empty());
    EXPECT_EQ(views.messages().back(), "Ch0 : TIMEOUT ERROR");
}

// A slave that streams without end: the waits read it in paced gulps, not piece by piece,
// and the device's other channel is still served.
TEST_F(PollingFixture, EndlessStreamCostsFewReadsAndTheWalkGoesOn) {
    channel(0, 100, 10, 100);
    DeviceStr_& streaming = channel(1, 100, 10, 100);
    streaming.active.store(false);
    streaming.slaveId = 2;
    streaming.requestCheck = RtuRequestCheck(2, 3, 1, 1);
    streaming.active.store(true, std::memory_order_release);
    for (int ms = 0; ms < 10'000; ++ms) line->arrive(ms, std::vector<uint8_t>(8, 0x22));
    line->onWrite = [](const std::vector<uint8_t>& req, FakeLine& l) {
        if (req[0] == 1) l.arrive(20, rtuReply({1, 3, 2, 0, 42}));
    };
    open(2);
    runForMs(10'000);
    size_t served = 0;
    for (const auto& sample : views.samples()) served += sample.slotIndex == 0;
    // Each cycle: its own 20 ms answer, then the other's time-out and quiet time-out.
    EXPECT_GE(served, size_t(10'000 / 240)) << served;
    // One read per millisecond's piece would be 10,000; paced, a few hundred a second.
    EXPECT_LE(line->readTimesMs.size(), 4'000u) << line->readTimesMs.size();
    EXPECT_GT(thread->FloodBytes(), 40'000u);
}

TEST_F(PollingFixture, InactiveSlotIsSkippedAndKeepsItsState) {
    DeviceStr_& s = channel(0, 10, 5, 50);
    answerAfter(1);
    open(1);
    passes(200);
    const size_t writes = line->writes.size();
    ASSERT_GT(writes, 2u);
    s.active.store(false, std::memory_order_release);
    const int64_t last = s.lastRequestCounter;
    passes(200);
    EXPECT_EQ(line->writes.size(), writes);
    EXPECT_EQ(s.lastRequestCounter, last);
}

TEST_F(PollingFixture, NodeWithoutReplyGetsTimeOutLines) {
    make(true);
    channel(0, 1000, 50, 200);
    open(1);
    passes(1);
    ASSERT_EQ(views.messages().size(), 1u);
    EXPECT_EQ(views.messages()[0], "Ch0 : TIMEOUT ERROR");
    EXPECT_EQ(thread->GetErrorBalance(), 0);
    const std::string log = test::readFile(logs.path() / "Ch0_error.txt");
    EXPECT_NE(log.find(" Ch0 : TIMEOUT ERROR\r\n"), std::string::npos);
}

TEST_F(PollingFixture, GoodSampleGoesToChartThenValueThenDataLog) {
    DeviceStr_& s = channel(0, 1000, 50, 500);
    answerAfter(10);
    open(1);
    passes(1);
    auto items = views.items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].kind, Delivery::kSample);
    EXPECT_EQ(items[1].kind, Delivery::kValue);
    EXPECT_EQ(items[1].name, "Ch0");
    EXPECT_EQ(items[1].text, "42");
    // The first sample of a new channel starts file 1 of its folder.
    const std::string file = test::readFile(logs.path() / "Ch0_1" / "Ch0_1.txt");
    EXPECT_EQ(file.substr(0, 5), "Ch0\r\n");
    EXPECT_NE(file.find(";42\r\n"), std::string::npos);
    EXPECT_EQ(s.fileNumber, 2);
}

TEST_F(PollingFixture, LostSerialLineShowsTimeOutsInsteadOfFallingSilent) {
    channel(0, 1000, 50, 200);
    open(1);
    line->isLost = true;
    line->failWrite = true;  // an unplugged adapter refuses every write
    runForMs(2100);
    EXPECT_EQ(line->writes.size(), 3u);
    const std::string log = test::readFile(logs.path() / "Ch0_error.txt");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
    EXPECT_GE(line->reconnectAttempts, 1);
}

TEST_F(PollingFixture, LostLineIsReconnectedWithAJitteredBackoffAndNoExtraLines) {
    struct Case {
        ReconnectOutcome failure;
        std::vector<double> nominalGapsMs;  // between attempts; the last one repeats
    } cases[] = {
        {ReconnectOutcome::kFailed, {2000, 4000, 8000}},
        {ReconnectOutcome::kRefused, {500}},  // the node is up: tried again soon
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.failure));
        make(true);
        channel(0, 1000, 50, 200);
        open(1);
        line->isLost = true;
        line->failedReconnect = c.failure;
        const double lostAt = clock.elapsedMs() + VirtualClock::kOrigin / 1000.0;
        runForMs(70'000);
        const auto& t = line->reconnectTimesMs;
        ASSERT_GE(t.size(), 8u);
        // ±25 % around each nominal delay; a pass may be inside a request wait (300 ms).
        EXPECT_GE(t[0] - lostAt, 750.0);
        EXPECT_LE(t[0] - lostAt, 1250.0 + 300);
        std::set<int64_t> distinct;
        for (size_t k = 1; k < t.size(); ++k) {
            const double nominal = c.nominalGapsMs[std::min(k - 1, c.nominalGapsMs.size() - 1)];
            const double gap = t[k] - t[k - 1];
            EXPECT_GE(gap, 0.75 * nominal) << k;
            EXPECT_LE(gap, 1.25 * nominal + 300) << k;
            EXPECT_LE(gap, 10'000.0 + 300) << k;
            if (k >= c.nominalGapsMs.size()) distinct.insert(int64_t(gap));
        }
        EXPECT_GT(distinct.size(), 2u) << "the delays at the longest nominal do not vary";
        // Requests kept going: one time-out line per request, none for the attempts.
        const std::string log = test::readFile(logs.path() / "Ch0_error.txt");
        EXPECT_EQ(size_t(std::count(log.begin(), log.end(), '\n')), line->writes.size());
        line->reconnectResult = true;
        runForMs(11'000);
        EXPECT_FALSE(line->isLost);
        std::filesystem::remove(logs.path() / "Ch0_error.txt");
    }
}

// A line that can say what the user should do about its failed open (a serial port refused
// for lack of rights) says it in the one message.
TEST_F(PollingFixture, LineRefusedAtOpenSaysWhatToDoOnce) {
    thread->SetPortName("/dev/ttyUSB3");
    thread->SetRetryOpen(true);
    channel(0, 1000, 50, 200);
    line->openResult = false;
    line->advice = "permission denied: add your user to the dialout group";
    open(1);
    runForMs(5'000);
    const auto messages = views.messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(),
                         "/dev/ttyUSB3 : CANNOT BE OPENED, TRYING AGAIN; permission denied: add "
                         "your user to the dialout group"),
              1)
        << ::testing::PrintToString(messages);
}

// An adapter plugged in later, a node switched on later: the device starts as one whose line
// was lost and polls by itself once the line is there.
TEST_F(PollingFixture, LineMissingAtOpenIsTriedAgainAndPollsOnceItIsThere) {
    // The register writer reports a missing line at once instead.
    line->openResult = false;
    channel(0, 1000, 50, 200);
    thread->SetChannelListCount(1);
    EXPECT_FALSE(thread->OpenPort());
    EXPECT_FALSE(thread->IsPortOpen());

    const struct {
        bool node;
        const char* name;
        ReconnectOutcome failure;
    } cases[] = {{false, "/dev/ttyUSB3", ReconnectOutcome::kFailed},
                 {true, "127.000.000.001:00502", ReconnectOutcome::kRefused}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.node);
        views.clear();
        thread->SetPortName(c.name);
        thread->SetRetryOpen(true);
        channel(0, 1000, 50, 200);
        answerAfter(10);
        line->openResult = false;
        line->failWrite = true;
        line->failedReconnect = c.failure;
        open(1);
        runForMs(10'000);
        // Opened again while still missing (a setting changed): still one message.
        ASSERT_TRUE(thread->ClosePort());
        ASSERT_TRUE(thread->OpenPort());
        runForMs(5'000);
        EXPECT_GE(line->reconnectAttempts, 4);
        EXPECT_TRUE(views.samples().empty());
        const auto messages = views.messages();
        EXPECT_EQ(std::count(messages.begin(), messages.end(),
                             std::string(c.name) + " : CANNOT BE OPENED, TRYING AGAIN"),
                  1);
        const std::string log = test::readFile(logs.path() / "Ch0_error.txt");
        const size_t lines = size_t(std::count(log.begin(), log.end(), '\n'));
        EXPECT_GE(lines, 10u);
        EXPECT_EQ(lines, line->writes.size());
        size_t timeOuts = 0;
        for (size_t at = log.find(" Ch0 : TIMEOUT ERROR\r\n"); at != std::string::npos;
             at = log.find(" Ch0 : TIMEOUT ERROR\r\n", at + 1))
            ++timeOuts;
        EXPECT_EQ(timeOuts, lines) << log;

        line->openResult = true;
        line->failWrite = false;
        line->reconnectResult = true;
        runForMs(12'000);
        ASSERT_FALSE(views.samples().empty());
        EXPECT_EQ(views.samples().back().text, "42");
        std::filesystem::remove(logs.path() / "Ch0_error.txt");
    }
}

// The real thread: ClosePort returns only once the loop has stopped between two passes.
TEST(SeriThreadGate, ClosePortPausesTheLoopAndOpenPortResumesIt) {
    RecordingViews views;
    AcquisitionContext ctx;
    ctx.views = &views;
    // Outlive the thread, which polls until it is destroyed.
    std::atomic<int> writes{0};
    TempDir logs;
    TSeriThread thread(ctx);
    auto fake = std::make_unique<FakeLine>(systemClock());
    FakeLine* line = fake.get();
    line->onWrite = [&](const std::vector<uint8_t>& req, FakeLine& l) {
        l.arrive(0, rtuReply({req[0], req[1], 2, 0, 7}));
        writes++;
    };
    thread.SetLine(std::move(fake));
    DeviceStr_& s = thread.Slot(0);
    s.slaveId = 1;
    s.functionCode = 3;
    s.quantity = 1;
    s.replyLength = 7;
    s.readInterval = 0;
    s.responseTime = 1;
    s.timeOut = 20;
    s.channelName = "G";
    s.logDirectory = logs.str();
    s.valueFormatIndex = "0";
    s.counterFrequency = systemClock().frequency();
    s.active.store(true);
    thread.SetChannelListCount(1);
    thread.SetRunningCount(1);
    ASSERT_TRUE(thread.OpenPort());
    for (int k = 0; k < 2000 && writes.load() < 5; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(writes.load(), 5);
    ASSERT_TRUE(thread.ClosePort());
    EXPECT_FALSE(thread.IsPortOpen());
    const int atClose = writes.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(writes.load(), atClose);
    ASSERT_TRUE(thread.OpenPort());
    for (int k = 0; k < 2000 && writes.load() < atClose + 5; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(writes.load(), atClose + 5);
}

// The real thread rests until its next due slot; a channel started meanwhile is served at
// once, not when that rest ends.
TEST(SeriThreadGate, ChannelStartedWhileTheThreadRestsIsServedAtOnce) {
    using Ms = std::chrono::milliseconds;
    AcquisitionContext ctx;
    RecordingViews views;
    ctx.views = &views;
    // Outlive the thread, which polls until it is destroyed.
    std::mutex mutex;
    std::vector<std::pair<int, std::chrono::steady_clock::time_point>> requests;
    TempDir logs;
    TSeriThread thread(ctx);
    auto fake = std::make_unique<FakeLine>(systemClock());
    fake->onWrite = [&](const std::vector<uint8_t>& req, FakeLine& l) {
        l.arrive(0, rtuReply({req[0], req[1], 2, 0, 7}));
        std::lock_guard lock(mutex);
        requests.emplace_back(req[3], std::chrono::steady_clock::now());
    };
    thread.SetLine(std::move(fake));
    for (int k = 0; k < 2; ++k) {
        test::fillHoldingChannel(thread.Slot(k), "R" + std::to_string(k), uint32_t(k),
                                 {60'000, 1, 50}, logs.str(), systemClock());
        thread.Slot(k).active.store(k == 0, std::memory_order_release);
    }
    thread.SetChannelListCount(2);
    thread.SetRunningCount(1);
    ASSERT_TRUE(thread.OpenPort());
    auto count = [&] {
        std::lock_guard lock(mutex);
        return requests.size();
    };
    for (int k = 0; k < 2000 && count() < 1; ++k) std::this_thread::sleep_for(Ms(1));
    ASSERT_EQ(count(), 1u);
    std::this_thread::sleep_for(Ms(50));  // resting now: the next due slot is 60 s away
    const auto started = std::chrono::steady_clock::now();
    thread.Slot(1).active.store(true, std::memory_order_release);
    thread.SetRunningCount(2);
    for (int k = 0; k < 2000 && count() < 2; ++k) std::this_thread::sleep_for(Ms(1));
    ASSERT_EQ(count(), 2u);
    std::lock_guard lock(mutex);
    EXPECT_EQ(requests[1].first, 1);
    // Without the wake-up the rest would last about a second.
    EXPECT_LT(requests[1].second - started, Ms(500));
}

}  // namespace
}  // namespace tessarin
