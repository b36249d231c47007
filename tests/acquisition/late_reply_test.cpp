// One slave with several registers of the same shape, answering later than the time-out: its
// replies say nothing of which request they answer, so only their timing can.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "acquisition/checksums.h"
#include "acquisition/modbus_ascii.h"
#include "polling_fixture.h"

namespace tessarin {
namespace {

using test::asciiFrame;
using test::FakeLine;
using test::PollingFixture;
using test::rtuReply;

int hexPair(const std::string& s, size_t at) {
    return std::stoi(s.substr(at, 2), nullptr, 16);
}

struct LateSlave : PollingFixture {
    bool ascii = false;
    std::string asciiRequest;

    // `count` U16 channels on slave 1, function 3, registers 0.., holding 1000 + register.
    void channels(int count, uint32_t interval, uint32_t timeout, uint8_t slave = 1,
                  int first = 0) {
        if (ascii) thread->SetProtocol(kProtocolAscii);
        for (int k = first; k < first + count; ++k) {
            DeviceStr_& s = channel(k, interval, 10, timeout);
            s.active.store(false);
            s.slaveId = slave;
            s.requestCheck = ascii ? AsciiRequestCheck(slave, 3, uint32_t(k), 1)
                                   : RtuRequestCheck(slave, 3, uint32_t(k), 1);
            s.replyLength = ascii ? 15 : 7;
            s.active.store(true, std::memory_order_release);
        }
    }

    // Slaves listed in `lateMs` answer every request that late; the others never answer.
    void slavesAnswer(std::map<int, double> lateMs) {
        line->onWrite = [this, lateMs](const std::vector<uint8_t>& req, FakeLine& l) {
            int slave, reg;
            if (ascii) {
                asciiRequest.append(req.begin(), req.end());
                if (asciiRequest.back() != '\n') return;
                slave = hexPair(asciiRequest, 1);
                reg = hexPair(asciiRequest, 5) << 8 | hexPair(asciiRequest, 7);
                asciiRequest.clear();
            } else {
                slave = req[0];
                reg = req[2] << 8 | req[3];
            }
            const auto it = lateMs.find(slave);
            if (it == lateMs.end()) return;
            const int value = 1000 + reg;
            const std::vector<uint8_t> body{uint8_t(slave), 3, 2, uint8_t(value >> 8),
                                            uint8_t(value)};
            if (ascii)
                l.arrive(it->second, asciiFrame(body));
            else
                l.arrive(it->second, rtuReply(body));
        };
    }

    int misfiled() const {
        int wrong = 0;
        for (const auto& sample : views.samples())
            wrong += sample.text != std::to_string(1000 + sample.slotIndex);
        return wrong;
    }
    std::vector<std::string> lateMessages() const {
        std::vector<std::string> late;
        for (const auto& m : views.messages())
            if (m.find("LATE") != std::string::npos) late.push_back(m);
        return late;
    }
    std::string errorLogs() const {
        std::string all;
        for (int k = 0; k < 4; ++k)
            all += test::readFile(logs.path() / ("Ch" + std::to_string(k) + "_error.txt"));
        return all;
    }
};

TEST_F(LateSlave, NoReplyIsFiledUnderAnotherRegisterAndTheUserIsToldOnce) {
    const double latenesses[] = {150, 210, 250, 330, 500, 1000};
    for (const bool useAscii : {false, true}) {
        for (const double late : latenesses) {
            SCOPED_TRACE((useAscii ? "ASCII, " : "RTU, ") + std::to_string(int(late)) + " ms");
            make(false);
            views.clear();
            ascii = useAscii;
            channels(3, 100, 100);
            slavesAnswer({{1, late}});
            open(3);
            runForMs(30'000);
            EXPECT_EQ(misfiled(), 0);
            const auto told = lateMessages();
            EXPECT_EQ(told.size(), 1u);
            if (told.empty()) continue;
            EXPECT_NE(told[0].find("slave 1 answered about"), std::string::npos) << told[0];
            EXPECT_NE(told[0].find("time-out of 100 ms"), std::string::npos) << told[0];
            const int said = std::stoi(told[0].substr(told[0].find("about ") + 6));
            EXPECT_NEAR(said, late, 30) << told[0];
            const std::string logs = errorLogs();
            EXPECT_NE(logs.find(told[0]), std::string::npos) << "in a channel's error log";
            EXPECT_GT(thread->LateRepliesSeen(), 10u);
        }
    }
}

// A slave that answers in time, once missing a request, sees no watch that costs it
// samples, and no word of lateness.
TEST_F(LateSlave, ASlaveInTimeSeesNoChange) {
    for (const bool missOne : {false, true}) {
        SCOPED_TRACE(missOne ? "one request missed" : "every request answered");
        make(false);
        views.clear();
        channels(3, 100, 100);
        slavesAnswer({{1, 20}});
        if (missOne) {
            auto answer = line->onWrite;
            line->onWrite = [answer, n = 0](const std::vector<uint8_t>& req, FakeLine& l) mutable {
                if (++n != 5) answer(req, l);
            };
        }
        open(3);
        runForMs(10'000);
        EXPECT_EQ(misfiled(), 0);
        EXPECT_TRUE(lateMessages().empty());
        // Each of the three is asked about every 101 ms, a 20 ms answer apart at most.
        EXPECT_GE(views.samples().size(), 3u * 9'000 / 101) << views.samples().size();
    }
}

// A dead slave on the line costs each of its visits a time-out and a quiet time-out, as
// before, and nothing more for the living slave beside it.
TEST_F(LateSlave, ADeadNeighbourCostsNoMoreThanItsTimeOuts) {
    channels(1, 100, 100, 1, 0);
    channels(1, 100, 100, 2, 1);
    slavesAnswer({{1, 20}});
    open(2);
    runForMs(10'000);
    // A cycle: the dead one's 100 + 100 ms, the living one's 20 ms answer.
    const size_t living = views.samples().size();
    EXPECT_GE(living, size_t(10'000 / 225)) << living;
    EXPECT_EQ(misfiled(), 0);
    EXPECT_TRUE(lateMessages().empty());
}

// Stray bytes behind an answer that may be an earlier request's fill the bytes kept while the
// line is watched; more keep coming. The watch still ends when its time is up.
TEST_F(LateSlave, AWatchOverAFullBufferOfStrayBytesEnds) {
    channels(2, 100, 100);
    int requests = 0;
    line->onWrite = [&](const std::vector<uint8_t>& req, FakeLine& l) {
        if (++requests != 2) return;  // the first goes unanswered
        std::vector<uint8_t> answer = rtuReply({1, 3, 2, 0x03, 0xE9});
        answer.insert(answer.end(), 600, 0x22);
        l.arrive(10, answer);
        l.arrive(15, std::vector<uint8_t>(100, 0x22));
    };
    open(2);
    runForMs(2'000);
    EXPECT_GE(line->writes.size(), 5u);
}

}  // namespace
}  // namespace tessarin
