#include "acquisition/seri_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "acquisition/checksums.h"
#include "acquisition/modbus_ascii.h"
#include "acquisition/modbus_rtu.h"
#include "support/support.h"

namespace tessarin {
namespace {

using test::FakeLine;
using test::RecordingViews;
using test::TempDir;
using test::VirtualClock;

std::vector<uint8_t> rtuReply(std::vector<uint8_t> body) {
    const uint16_t crc = Crc16(body.data(), body.size());
    body.push_back(uint8_t(crc & 0xFF));
    body.push_back(uint8_t(crc >> 8));
    return body;
}

// A polling thread on a virtual clock and a fake line, driven pass by pass.
struct PollingFixture : ::testing::Test {
    VirtualClock clock;
    RecordingViews views;
    MessagePanel panel;
    TempDir logs;
    std::unique_ptr<TSeriThread> thread;
    FakeLine* line = nullptr;
    int walk = -1;

    void SetUp() override { make(false); }

    void make(bool node) {
        AcquisitionContext ctx;
        ctx.clock = &clock;
        ctx.views = &views;
        ctx.messagePanel = &panel;
        ctx.manualPasses = true;
        thread = std::make_unique<TSeriThread>(ctx);
        auto fake = std::make_unique<FakeLine>(clock, node);
        line = fake.get();
        thread->SetLine(std::move(fake));
        if (node) thread->SetTransport(kTransportNode);
        walk = -1;
    }

    // An S16 holding-register channel on slave 1 in `slot`.
    DeviceStr_& channel(int slot, uint32_t interval = 1000, uint32_t response = 50,
                        uint32_t timeout = 500) {
        DeviceStr_& s = thread->Slot(slot);
        s.slaveId = 1;
        s.functionCode = 3;
        s.offset = uint32_t(slot);
        s.quantity = 1;
        s.ioType = kS16;
        s.requestCheck = RtuRequestCheck(1, 3, uint32_t(slot), 1);
        s.replyLength = 7;
        s.readInterval = interval;
        s.responseTime = response;
        s.timeOut = timeout;
        s.channelName = "Ch" + std::to_string(slot);
        s.logDirectory = logs.str();
        s.valueFormatIndex = "0";
        s.newFileInterval = 60;
        s.newFolderInterval = 24;
        s.folderNumber = 1;
        s.fileNumber = 1;
        s.counterFrequency = clock.frequency();
        s.channelStartCounter = clock.counter();
        s.startTime = clock.now();
        s.folderStartTime = clock.now();
        s.active.store(true, std::memory_order_release);
        return s;
    }

    void open(int channels) {
        thread->SetChannelListCount(channels);
        thread->SetRunningCount(channels);
        ASSERT_TRUE(thread->OpenPort());
    }

    void passes(int n) {
        for (int k = 0; k < n; ++k) thread->RunPass(walk);
    }
    // Replies 42 to every request after `delayMs`.
    void answerAfter(double delayMs) {
        line->onWrite = [delayMs](const std::vector<uint8_t>& req, FakeLine& l) {
            l.arrive(delayMs, rtuReply({req[0], req[1], 2, 0, 42}));
        };
    }
};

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
    EXPECT_EQ(clock.sleptMs, 2u * 501u);
}

TEST_F(PollingFixture, SlotIsDueOnlyAfterItsIntervalHasPassed) {
    channel(0, 1000, 50, 500);
    answerAfter(10);
    open(1);
    passes(3000);
    ASSERT_GE(line->writeTimesMs.size(), 2u);
    // Each pass is 1 ms: elapsed (truncated ms) must exceed 1000, so 1001 ms apart exactly.
    for (size_t k = 1; k < line->writeTimesMs.size(); ++k)
        EXPECT_DOUBLE_EQ(line->writeTimesMs[k] - line->writeTimesMs[k - 1], 1001.0);
    EXPECT_EQ(line->writes[0], test::hexBytes("01 03 00 00 00 01 84 0A"));
}

TEST_F(PollingFixture, CompleteReplyIsReadRightAfterTheResponseTime) {
    channel(0, 1000, 50, 500);
    answerAfter(20);
    open(1);
    passes(1);
    ASSERT_EQ(line->readTimesMs.size(), 1u);
    EXPECT_DOUBLE_EQ(line->readTimesMs[0] - line->writeTimesMs[0], 50.0);
    auto samples = views.samples();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].text, "42");
}

TEST_F(PollingFixture, PartialReplyIsReadOnlyNearTheTimeOut) {
    channel(0, 1000, 50, 500);
    line->onWrite = [](const std::vector<uint8_t>& req, FakeLine& l) {
        auto reply = rtuReply({req[0], req[1], 2, 0, 42});
        l.arrive(20, std::vector<uint8_t>(reply.begin(), reply.begin() + 3));
        l.arrive(60, std::vector<uint8_t>(reply.begin() + 3, reply.end()));
    };
    open(1);
    passes(1);
    ASSERT_EQ(line->readTimesMs.size(), 1u);
    const double waited = line->readTimesMs[0] - line->writeTimesMs[0];
    EXPECT_GT(waited, 490.0);
    EXPECT_LT(waited, 495.0);
    EXPECT_EQ(views.samples().size(), 1u);  // the whole reply had arrived by then
}

TEST_F(PollingFixture, EchoAloneIsNotTakenForTheReply) {
    struct Case {
        int ioType;
        int protocol;
    } cases[] = {{kU16, kProtocolRtu}, {kF32, kProtocolRtu}, {kU16, kProtocolAscii}};
    for (const auto& c : cases) {
        make(false);
        DeviceStr_& s = channel(0, 1000, 30, 500);
        s.ioType = uint8_t(c.ioType);
        s.quantity = c.ioType == kF32 ? 2 : 1;
        thread->SetProtocol(c.protocol);
        s.replyLength = c.protocol == kProtocolAscii ? 15 : (c.ioType == kF32 ? 9 : 7);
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
            l.arrive(100, c.ioType == kF32 ? rtuReply({1, 3, 4, 0x42, 0xF6, 0xE9, 0x79})
                                           : rtuReply({1, 3, 2, 0x9C, 0x40}));
        };
        s.valueFormatIndex = "2";
        open(1);
        passes(1);
        auto samples = views.samples();
        ASSERT_EQ(samples.size(), 1u) << c.ioType << " " << c.protocol;
        EXPECT_EQ(samples[0].text, c.ioType == kF32 ? "123.46" : "400.00");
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
    EXPECT_LE(line->readTimesMs[0] - line->writeTimesMs[0], 2.0);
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
    passes(1100);  // due again after 1001 ms: the send fails
    EXPECT_EQ(line->writes.size(), 2u);
    EXPECT_TRUE(views.items().empty());
    EXPECT_EQ(thread->GetErrorBalance(), 0);
    EXPECT_FALSE(std::filesystem::exists(logs.path() / "Ch0_error.txt"));
}

TEST_F(PollingFixture, ReadsAtMostTheReceiveBufferAndLeavesTheRestQueued) {
    channel(0, 1000, 50, 500);
    line->onWrite = [](const std::vector<uint8_t>&, FakeLine& l) {
        l.arrive(1, std::vector<uint8_t>(5000, 0x11));
    };
    open(1);
    passes(1);
    EXPECT_EQ(line->bytesWaiting(), 5000 - kReceiveBufferSize);
    EXPECT_EQ(views.messages().back(), "Ch0 : TIMEOUT ERROR");  // 4100 bytes is no reply length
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
    passes(2100);
    EXPECT_EQ(line->writes.size(), 3u);
    const std::string log = test::readFile(logs.path() / "Ch0_error.txt");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
    EXPECT_GE(line->reconnectAttempts, 1);
}

TEST_F(PollingFixture, LostLineIsReconnectedWithABackoffAndNoExtraLines) {
    make(true);
    channel(0, 1000, 50, 200);
    open(1);
    line->isLost = true;
    passes(70'000);  // about 70 s of passes at 1 ms, plus the request waits
    const auto& t = line->reconnectTimesMs;
    ASSERT_GE(t.size(), 5u);
    const double gaps[] = {2000, 4000, 8000, 16000};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_GE(t[k + 1] - t[k], gaps[k]);
        EXPECT_LT(t[k + 1] - t[k], gaps[k] + 300);  // a pass may be inside a request wait
    }
    if (t.size() > 5) {
        EXPECT_GE(t[5] - t[4], 30000);
    }
    // Requests kept going: one time-out line per request, none for the attempts.
    const std::string log = test::readFile(logs.path() / "Ch0_error.txt");
    size_t lines = 0;
    for (char c : log) lines += c == '\n';
    EXPECT_EQ(lines, line->writes.size());
    line->reconnectResult = true;
    passes(31'000);
    EXPECT_FALSE(line->isLost);
}

// The real thread: ClosePort returns only once the loop has stopped between two passes.
TEST(SeriThreadGate, ClosePortPausesTheLoopAndOpenPortResumesIt) {
    RecordingViews views;
    AcquisitionContext ctx;
    ctx.views = &views;
    TSeriThread thread(ctx);
    auto fake = std::make_unique<FakeLine>(systemClock());
    FakeLine* line = fake.get();
    std::atomic<int> writes{0};
    line->onWrite = [&](const std::vector<uint8_t>& req, FakeLine& l) {
        l.arrive(0, rtuReply({req[0], req[1], 2, 0, 7}));
        writes++;
    };
    thread.SetLine(std::move(fake));
    TempDir logs;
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

}  // namespace
}  // namespace tessarin
