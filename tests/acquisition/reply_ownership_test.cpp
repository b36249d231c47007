// Which bytes on the line are taken for a request's reply: a late reply to an earlier request,
// another slave's reply or a reply to another function is not, and never becomes a sample.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "acquisition/checksums.h"
#include "acquisition/modbus_ascii.h"
#include "polling_fixture.h"
#include "support/channel_fakes.h"

namespace tessarin {
namespace {

using test::FakeLine;
using test::PollingFixture;
using test::asciiFrame;
using test::rtuReply;

size_t lineCount(const std::string& text) {
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

struct ReplyOwnership : PollingFixture {
    void holding(int slot, uint32_t reg, uint32_t response, uint32_t timeout) {
        test::fillHoldingChannel(thread->Slot(slot), "Ch" + std::to_string(slot), reg,
                                 {200, response, timeout}, logs.str(), clock);
    }
    std::string errorLog(const std::string& name) {
        return test::readFile(logs.path() / (name + "_error.txt"));
    }
};

// Two channels on holding registers 9 (the slave id, 1) and 10 (42) of a slave that answers
// 150 ms after each request, past the 100 ms time-out, and later answers in time.
TEST_F(ReplyOwnership, LateRepliesNeverLandUnderTheNextChannel) {
    holding(0, 9, 30, 100);
    holding(1, 10, 30, 100);
    test::SimResponder late{clock, SimFraming::Rtu};
    late.replyDelayMs = 150;
    late.attach(*line);
    open(2);
    runForMs(10'000);

    auto expectRightValues = [&] {
        for (const auto& sample : views.samples())
            EXPECT_EQ(sample.text, sample.slotIndex == 0 ? "1" : "42")
                << "slot " << sample.slotIndex << " at " << sample.sampleTime;
    };
    expectRightValues();
    EXPECT_TRUE(views.samples().empty());
    EXPECT_GE(lineCount(errorLog("Ch0")), 10u);
    EXPECT_GE(lineCount(errorLog("Ch1")), 10u);

    test::SimResponder onTime{clock, SimFraming::Rtu};
    onTime.replyDelayMs = 20;
    onTime.attach(*line);
    views.clear();
    runForMs(5'000);
    expectRightValues();
    size_t perSlot[2] = {0, 0};
    for (const auto& sample : views.samples()) ++perSlot[sample.slotIndex];
    EXPECT_GE(perSlot[0], 20u);
    EXPECT_GE(perSlot[1], 20u);
}

TEST_F(ReplyOwnership, ForeignReplyIsNotTakenForTheAnswer) {
    const struct {
        const char* what;
        std::vector<uint8_t> foreign;
    } cases[] = {
        {"another slave", rtuReply({2, 3, 2, 0, 7})},
        {"another function", rtuReply({1, 4, 2, 0, 7})},
        {"a two-register byte count", rtuReply({1, 3, 4, 0, 7, 0, 8})},
        {"a stray byte before the reply", {0xFF}},
    };
    for (const auto& c : cases) {
        for (const bool ownFollows : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (ownFollows ? ", then the reply" : ", alone"));
            make(false);
            channel(0, 1000, 50, 500);
            line->onWrite = [&](const std::vector<uint8_t>& req, FakeLine& l) {
                l.arrive(10, c.foreign);
                if (ownFollows) l.arrive(100, rtuReply({1, 3, 2, 0, 42}));
            };
            views.clear();
            open(1);
            passes(1);
            if (ownFollows) {
                ASSERT_EQ(views.samples().size(), 1u);
                EXPECT_EQ(views.samples()[0].text, "42");
                EXPECT_FALSE(std::filesystem::exists(logs.path() / "Ch0_error.txt"));
            } else {
                EXPECT_TRUE(views.samples().empty());
                ASSERT_FALSE(views.messages().empty());
                EXPECT_EQ(views.messages().back(), "Ch0 : TIMEOUT ERROR");
                EXPECT_EQ(thread->GetErrorBalance(), 0);  // as for no reply at all
                std::filesystem::remove(logs.path() / "Ch0_error.txt");
            }
        }
    }
}

// An exception frame of another function from the asked slave carries no value: when nothing
// else answers it is the answer, as a reply of another function.
TEST_F(ReplyOwnership, StrayExceptionIsTheAnswerWhenNothingElseCame) {
    for (const bool ascii : {false, true}) {
        for (const bool ownFollows : {false, true}) {
            SCOPED_TRACE(std::string(ascii ? "ASCII" : "RTU") +
                         (ownFollows ? ", then the reply" : ", alone"));
            make(false);
            DeviceStr_& s = channel(0, 1000, 50, 500);
            if (ascii) {
                thread->SetProtocol(kProtocolAscii);
                s.replyLength = 15;
                s.requestCheck = AsciiRequestCheck(1, 3, 0, 1);
            }
            line->onWrite = [&](const std::vector<uint8_t>& req, FakeLine& l) {
                if (ascii && req.back() != '\n') return;
                if (ascii)
                    l.arrive(10, asciiFrame({1, 0x84, 4}));
                else
                    l.arrive(10, rtuReply({1, 0x84, 4}));
                if (ownFollows && ascii) l.arrive(100, asciiFrame({1, 3, 2, 0, 42}));
                if (ownFollows && !ascii) l.arrive(100, rtuReply({1, 3, 2, 0, 42}));
            };
            views.clear();
            open(1);
            passes(1);
            if (ownFollows) {
                ASSERT_EQ(views.samples().size(), 1u);
                EXPECT_EQ(views.samples()[0].text, "42");
            } else {
                EXPECT_TRUE(views.samples().empty());
                ASSERT_FALSE(views.messages().empty());
                EXPECT_EQ(views.messages().back(), "Ch0 : ERROR CODE 4");
                EXPECT_EQ(thread->GetErrorBalance(), 1);
                EXPECT_NE(errorLog("Ch0").find("Ch0 : ERROR CODE 4"), std::string::npos);
            }
        }
    }
}

TEST_F(ReplyOwnership, AsciiReplyOfAnotherSlaveIsNoAnswer) {
    DeviceStr_& s = channel(0, 1000, 50, 500);
    thread->SetProtocol(kProtocolAscii);
    s.replyLength = 15;
    s.requestCheck = AsciiRequestCheck(1, 3, 0, 1);
    line->onWrite = [](const std::vector<uint8_t>& req, FakeLine& l) {
        if (req.size() != 1 || req[0] != '\n') return;  // one character per write
        l.arrive(10, asciiFrame({2, 3, 2, 0, 7}));
        l.arrive(100, asciiFrame({1, 3, 2, 0, 42}));
    };
    open(1);
    passes(1);
    ASSERT_EQ(views.samples().size(), 1u);
    EXPECT_EQ(views.samples()[0].text, "42");
}

// A slow line delivers the adapter's echo in pieces; the first seven bytes are as long as
// the reply but are not it.
TEST_F(ReplyOwnership, EchoArrivingInPiecesIsNotTakenForTheReply) {
    channel(0, 1000, 30, 500);
    line->onWrite = [](const std::vector<uint8_t>& req, FakeLine& l) {
        l.arrive(0, std::vector<uint8_t>(req.begin(), req.begin() + 7));
        l.arrive(40, std::vector<uint8_t>(req.begin() + 7, req.end()));
        l.arrive(100, rtuReply({1, 3, 2, 0, 42}));
    };
    open(1);
    passes(1);
    ASSERT_EQ(views.samples().size(), 1u);
    EXPECT_EQ(views.samples()[0].text, "42");
}

// A register write is answered by a copy of itself: alone, or behind the adapter's echo.
TEST_F(ReplyOwnership, RegisterWriteIsStillAnsweredByItsEcho) {
    for (const int copies : {1, 2}) {
        SCOPED_TRACE(copies);
        make(false);
        thread->SetDeviceIndex(kRegisterWriterIndex);
        DeviceStr_& s = channel(0, 0, 30, 500);
        s.active.store(false);
        s.functionCode = 6;
        s.offset = 1;
        s.quantity = 3;  // the value to write
        s.ioType = kRegisterWrite;
        s.replyLength = 8;
        s.channelName = "WRITE";
        s.requestCheck = RtuRequestCheck(1, 6, 1, 3);
        s.active.store(true, std::memory_order_release);
        line->onWrite = [copies](const std::vector<uint8_t>& req, FakeLine& l) {
            for (int k = 0; k < copies; ++k) l.arrive(5 + 10 * k, req);
        };
        open(1);
        passes(1);
        EXPECT_TRUE(s.writeAcknowledged.load());
        EXPECT_EQ(thread->GetErrorBalance(), -1);
    }
}

TEST_F(ReplyOwnership, WhatWaitsOnTheLineIsDiscardedBeforeEachRequest) {
    channel(0, 1000, 50, 500);
    line->onWrite = [](const std::vector<uint8_t>&, FakeLine& l) {
        l.arrive(20, rtuReply({1, 3, 2, 0, 42}));
    };
    open(1);
    line->arrive(0, rtuReply({1, 3, 2, 0, 99}));  // a reply nobody asked for
    passes(1);
    ASSERT_EQ(views.samples().size(), 1u);
    EXPECT_EQ(views.samples()[0].text, "42");
    EXPECT_EQ(line->bytesWaiting(), 0);
    EXPECT_TRUE(views.messages().empty()) << "a reply to no request of this line is no late one";
}

// Shows what the reply checks show; and, once, lets another device's polling run in between,
// as another thread may between a check and its error-log line.
class InterleavingViews final : public AcquisitionViews {
public:
    void appendSample(int, int, double, const std::string&) override {}
    void setChannelValue(const std::string&, const std::string&) override {}
    void setMessage(const std::string&) override {
        if (!between || inside) return;
        inside = true;
        between();
        inside = false;
    }
    std::function<void()> between;

private:
    bool inside = false;
};

// Two failing devices share the message panel; each error line names its own channel with
// the text its own check produced.
TEST(ErrorLogText, EachLineCarriesTheTextOfItsOwnCheck) {
    const struct {
        int code;
        const char* bLine;  // what device B's error line ends with
    } cases[] = {{2, "B0 : ILLEGAL DATA ADDRESS"}, {9, "B0 : "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        test::VirtualClock clock;
        test::TempDir logs;
        MessagePanel panel;
        InterleavingViews viewsA;
        test::RecordingViews viewsB;
        auto device = [&](AcquisitionViews& views, const char* name,
                          std::function<void(const std::vector<uint8_t>&, FakeLine&)> slave) {
            AcquisitionContext ctx;
            ctx.clock = &clock;
            ctx.views = &views;
            ctx.messagePanel = &panel;
            ctx.manualPasses = true;
            auto thread = std::make_unique<TSeriThread>(ctx);
            auto line = std::make_unique<FakeLine>(clock);
            line->onWrite = std::move(slave);
            thread->SetLine(std::move(line));
            test::fillHoldingChannel(thread->Slot(0), name, 0, {20, 10, 40}, logs.str(), clock);
            thread->SetChannelListCount(1);
            thread->SetRunningCount(1);
            EXPECT_TRUE(thread->OpenPort());
            return thread;
        };
        auto a = device(viewsA, "A0", nullptr);  // silent
        const int code = c.code;
        auto b = device(viewsB, "B0", [code](const std::vector<uint8_t>&, FakeLine& l) {
            l.arrive(2, rtuReply({1, 0x83, uint8_t(code)}));
        });
        int walkA = -1, walkB = -1;
        viewsA.between = [&] { b->RunPass(walkB); };
        for (int k = 0; k < 100; ++k) {
            a->RunPass(walkA);
            b->RunPass(walkB);
        }
        const auto aLines = test::readFile(logs.path() / "A0_error.txt");
        const auto bLines = test::readFile(logs.path() / "B0_error.txt");
        ASSERT_GE(lineCount(aLines), 5u);
        ASSERT_GE(lineCount(bLines), 5u);
        for (const auto& [text, ending] :
             {std::pair{aLines, std::string("A0 : TIMEOUT ERROR")}, {bLines, c.bLine}}) {
            size_t from = 0;
            for (size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2) {
                const std::string l = text.substr(from, end - from);
                EXPECT_EQ(l.substr(24), ending) << l;  // after "dd/mm/yyyy hh:mm:ss.zzz "
            }
        }
        // The panel still shows the latest text of any device.
        viewsA.between = nullptr;
        auto failOnce = [&](TSeriThread& t, int& walk, const std::string& log) {
            const size_t before = lineCount(test::readFile(logs.path() / log));
            for (int k = 0; k < 100 && lineCount(test::readFile(logs.path() / log)) == before; ++k)
                t.RunPass(walk);
        };
        failOnce(*a, walkA, "A0_error.txt");
        EXPECT_EQ(panel.get(), "A0 : TIMEOUT ERROR");
        failOnce(*b, walkB, "B0_error.txt");
        EXPECT_EQ(panel.get(), c.code == 2 ? "B0 : ILLEGAL DATA ADDRESS" : "A0 : TIMEOUT ERROR");
    }
}

}  // namespace
}  // namespace tessarin
