// Merged reads against the simulated slave, in virtual time: the values a merged request
// delivers are those of single requests, and a refused or unanswered one costs no data.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "acquisition/data_log.h"
#include "acquisition/modbus_ascii.h"
#include "acquisition/modbus_rtu.h"
#include "acquisition/word_order.h"
#include "channels/channel_record.h"
#include "polling_fixture.h"
#include "support/channel_fakes.h"

namespace tessarin {
namespace {

using test::PollingFixture;

// One channel to be read. The defaults leave the word order plain and the value unscaled.
struct Read {
    uint8_t function;
    uint32_t offset;
    uint8_t ioType;
    uint8_t wordOrder = kWordsABCD;
    double scale = 1;
};

struct MergedRead : PollingFixture {
    int protocol = kProtocolRtu;
    int run = 0;  // each start logs into a folder of its own

    // Sets up a polling thread and a simulated slave that speak the same protocol. It has to come
    // before fill, which takes the reply length and check from the protocol and the log folder
    // from the run number.
    void start(int withProtocol, SimFaults faults = {}) {
        protocol = withProtocol;
        ++run;
        make(protocol == kProtocolModbusTcp);
        thread->SetProtocol(protocol);
        test::SimResponder slave{clock,
                                 protocol == kProtocolAscii ? SimFraming::Ascii
                                 : protocol == kProtocolRtu ? SimFraming::Rtu
                                                            : SimFraming::Mbap,
                                 {1},
                                 faults};
        slave.modelSeconds = 31;  // the counters have passed 0x7FFFFFFF and 0
        slave.attach(*line);
    }
    void fill(int slot, const Read& r) {
        DeviceStr_& s = channel(slot, 1000, 20, 300);
        // The slot is switched off while its fields change. The release store at the end publishes
        // them together, so a thread that reads active with acquire and sees true also sees the
        // finished slot.
        s.active.store(false);
        s.logDirectory = logs.str() + "/run" + std::to_string(run);
        s.functionCode = r.function;
        s.offset = r.offset;
        s.ioType = r.ioType;
        s.wordOrder = r.wordOrder;
        s.scale.factor = r.scale;
        // Set before the reply length and the request check, which are both computed from it.
        s.quantity = uint32_t(RegistersOf(r.ioType));
        s.replyLength = ReplyLengthFor(protocol, r.function, int(s.quantity));
        s.requestCheck = protocol == kProtocolAscii
                             ? AsciiRequestCheck(1, r.function, r.offset, s.quantity)
                             : RtuRequestCheck(1, r.function, r.offset, s.quantity);
        s.active.store(true, std::memory_order_release);
    }
    void fillAll(const std::vector<Read>& reads) {
        for (size_t k = 0; k < reads.size(); ++k) fill(int(k), reads[k]);
        open(int(reads.size()));
    }
    // One visit of every slot.
    void sweep(int slots) {
        // Clearing first means that the values and samples read afterwards belong to this sweep
        // alone.
        views.clear();
        passes(slots);
    }
    std::map<int, std::string> valuesBySlot() const {
        std::map<int, std::string> values;
        for (const auto& d : views.samples()) values[d.slotIndex] = d.text;
        return values;
    }
    // ASCII goes out one character per write.
    size_t requests() const {
        // Counts requests, not writes. In ASCII the colon that opens a frame marks one request.
        if (protocol != kProtocolAscii) return line->writes.size();
        return size_t(std::count_if(line->writes.begin(), line->writes.end(),
                                    [](const auto& w) { return w[0] == ':'; }));
    }
    int errorLines(int slot) {
        // The log folder is the current run's own, so lines from an earlier start are not counted.
        const std::string text = test::readFile(ErrorLogPath(thread->Slot(slot)));
        return int(std::count(text.begin(), text.end(), '\n'));
    }
};

const char* protocolName(int protocol) {
    return protocol == kProtocolRtu ? "RTU" : protocol == kProtocolAscii ? "ASCII" : "Modbus TCP";
}

TEST_F(MergedRead, EveryTypeWordOrderAndScaleReadsAsWithItsOwnRequest) {
    // Channels overlap on purpose: registers 3 to 6 are read as F32, L32, UL32 and several 64-bit
    // types, so one reply must be cut up in many ways.
    const std::vector<Read> reads = {
        {3, 0, kS16},
        {3, 1, kU16, kWordsABCD, 0.5},
        {3, 3, kF32},
        {3, 5, kL32},
        {3, 5, kUL32, kWordsCDAB},
        {3, 7, kL32, kWordsBADC},
        {3, 3, kF64},
        {3, 5, kS64, kWordsDCBA},
        {3, 3, kU64, kWordsCDAB},
        {3, 9, kU16},
        {3, 10, kS16},
        {4, 0, kS16},
        {4, 5, kUL32},
        {4, 3, kF32, kWordsDCBA},
        {1, 0, kS16},
        {1, 3, kL32},
        {1, 12, kU64},
        {2, 1, kS16},
        {2, 2, kL32},
        {3, 100, kU16},
    };
    const int n = int(reads.size());
    for (int p : {kProtocolRtu, kProtocolAscii, kProtocolModbusTcp}) {
        SCOPED_TRACE(protocolName(p));
        start(p);
        fillAll(reads);
        sweep(n);
        // The run without merging is the yardstick: one request per channel, and its values are
        // what the merged run must deliver.
        const auto single = valuesBySlot();
        ASSERT_EQ(int(single.size()), n);
        ASSERT_EQ(int(requests()), n);
        const int balance = thread->GetErrorBalance();

        start(p);
        thread->SetMergeGap(8);
        fillAll(reads);
        sweep(n);
        EXPECT_EQ(valuesBySlot(), single);
        // Holding registers 0-10, input registers, coils, inputs, and register 100 alone.
        EXPECT_EQ(requests(), 5u);
        const auto samples = views.samples();
        ASSERT_EQ(int(samples.size()), n);
        // One reply, one time for the whole group.
        EXPECT_EQ(samples[0].sampleTime, samples[1].sampleTime);
        // Merging must not shift the error bookkeeping: one good reply counts once for each
        // channel it served.
        EXPECT_EQ(thread->GetErrorBalance(), balance);
        for (int k = 0; k < n; ++k) EXPECT_EQ(thread->Slot(k).replies.good.load(), 1u) << k;
    }
}

TEST_F(MergedRead, RefusedMergeFallsBackToSingleReadsAndRemembersWhereToSplit) {
    const struct {
        const char* what;
        uint16_t refused;
        // Empty means that the channel delivers a value in the first sweep. Slot 1, at register 2,
        // is the only one refused on its own.
        std::vector<std::string> firstErrors;  // per slot: the error line of the first sweep
        // With register 1 refused, 0 is read alone and 2 with 3, which makes two requests. With
        // register 2 refused, 0 and 3 cannot be joined across it, which makes three.
        size_t laterRequests;                  // of the next sweep
    } cases[] = {
        // Register 1 lies between the channels at 0 and 2: without it, 2 and 3 still merge.
        {"a register between channels", 1, {"", "", ""}, 2},
        // The channel at 2 is refused itself, as alone; 0 and 3 would span it.
        {"a channel's own register", 2, {"", "Ch1 : ILLEGAL DATA ADDRESS", ""}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimFaults faults;
        faults.refused = {c.refused};
        start(kProtocolRtu, faults);
        thread->SetMergeGap(8);
        fillAll({{3, 0, kS16}, {3, 2, kS16}, {3, 3, kS16}});
        sweep(3);
        // The refusal is made good within the same sweep, so no channel waits another interval for
        // its value.
        EXPECT_EQ(line->writes.size(), 4u);  // the merged request, then each channel's own
        for (int k = 0; k < 3; ++k) {
            const bool good = c.firstErrors[size_t(k)].empty();
            EXPECT_EQ(valuesBySlot().count(k), good ? 1u : 0u) << k;
            EXPECT_EQ(errorLines(k), good ? 0 : 1) << k;
        }
        const std::string log = test::readFile(ErrorLogPath(thread->Slot(1)));
        if (!c.firstErrors[1].empty()) {
            EXPECT_NE(log.find(c.firstErrors[1]), std::string::npos);
        }

        // Emptied so that only the next sweep's requests are counted.
        line->writes.clear();
        // One full interval, so the three channels are due together again and can merge.
        clock.advanceMs(1000);
        sweep(3);
        EXPECT_EQ(line->writes.size(), c.laterRequests);
        EXPECT_EQ(valuesBySlot().size(), c.firstErrors[1].empty() ? 3u : 2u);
        // The lesson is kept for the exact register, slave 1 and function 3. The end of the range
        // is exclusive.
        EXPECT_TRUE(thread->LearnedMergeLimits().spansForbidden(1, 3, c.refused, c.refused + 1u));
    }
}

TEST_F(MergedRead, UnansweredMergeIsAskedAgainAsSingleReadsBeforeAnyErrorLine) {
    const struct {
        const char* what;
        bool singlesAnswered;
    } cases[] = {{"a slave that answers only small requests", true},
                 {"a slave that answers nothing", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start(kProtocolRtu);
        // The simulated slave's own handler is copied before it is replaced, so the new one can
        // pass requests on to it or stay silent.
        const auto answer = line->onWrite;
        const bool singles = c.singlesAnswered;
        line->onWrite = [answer, singles](const std::vector<uint8_t>& request, test::FakeLine& l) {
            // Bytes 4 and 5 of an RTU read request hold the quantity, high byte first. The merged
            // read asks for 5 registers and is dropped. The single ones ask for 1, 1 and 2 and
            // pass.
            const int quantity = request[4] << 8 | request[5];
            if (singles && quantity <= 2) answer(request, l);
        };
        thread->SetMergeGap(8);
        fillAll({{3, 0, kS16}, {3, 1, kU16}, {3, 3, kF32}});
        sweep(3);
        // The merged request and then three single ones, whether or not those are answered.
        EXPECT_EQ(line->writes.size(), 4u);
        EXPECT_EQ(valuesBySlot().size(), singles ? 3u : 0u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(errorLines(k), singles ? 0 : 1) << k;
            // The merged request's own time-out is charged to no channel. Only a single read that
            // goes unanswered counts, once per slot.
            EXPECT_EQ(thread->Slot(k).replies.timeOuts.load(), singles ? 0u : 1u) << k;
        }
        // A time-out teaches nothing: the next sweep merges again.
        line->writes.clear();
        clock.advanceMs(1000);
        // One visit is enough, since the merged request goes out first, on behalf of the group.
        sweep(1);
        ASSERT_FALSE(line->writes.empty());
        EXPECT_EQ(line->writes[0][5], 5);  // registers 0 to 4 in one request
    }
}

}  // namespace
}  // namespace tessarin
