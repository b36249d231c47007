// Modbus TCP to a node: the simulated slave answers behind its MBAP header, in virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/checksums.h"
#include "acquisition/modbus_tcp.h"
#include "polling_fixture.h"
#include "support/channel_fakes.h"

namespace tessarin {
namespace {

using test::FakeLine;
using test::PollingFixture;

// Shared set-up for a polling thread that speaks Modbus TCP. The protocol is chosen anew after
// every make(true), and the table tests call SetUp() again for each row, so that no row builds on
// the one before.
struct ModbusTcp : PollingFixture {
    void SetUp() override {
        make(true);
        thread->SetProtocol(kProtocolModbusTcp);
    }
    DeviceStr_& read(uint8_t unit, uint8_t function, uint32_t offset, int ioType) {
        DeviceStr_& s = channel(0, 1000, 20, 300);
        // The channel is switched off while its fields change, so a pass can't work with a
        // half-written request.
        s.active.store(false);
        s.slaveId = unit;
        s.functionCode = function;
        s.offset = offset;
        s.ioType = uint8_t(ioType);
        // The 32-bit types take two registers; any other type here reads one.
        s.quantity = ioType == kL32 || ioType == kUL32 || ioType == kF32 ? 2 : 1;
        // Counted as an RTU reply with its two CRC bytes, although none travel over TCP: 7 for one
        // register, 9 for two, 6 for a coil byte.
        s.replyLength = function == 1 ? 6 : 5 + 2 * int(s.quantity);
        s.valueFormatIndex = "0";
        // The release store comes last, so a thread that sees the channel active through an
        // acquire load also sees the fields written above.
        s.active.store(true, std::memory_order_release);
        return s;
    }
    // Gives the value only if there is exactly one sample. With none or several it falls back to
    // the last message, so a surplus sample can't pass for the expected one.
    std::string only() {
        if (views.samples().size() == 1) return views.samples()[0].text;
        return views.messages().empty() ? "(nothing)" : views.messages().back();
    }
};

TEST_F(ModbusTcp, RequestCarriesTheHeaderAndTheUnitIdAndNoChecksum) {
    read(7, 3, 10, kU16);
    open(1);
    // No slave answers here, so the second request has to follow an unanswered first. The limit of
    // ten passes keeps a failure from looping for ever.
    for (int k = 0; k < 10 && line->writes.size() < 2; ++k) passes(1);
    ASSERT_EQ(line->writes.size(), 2u);
    // Transaction id 1, protocol 0, then a length of 6 that counts the unit id and the five
    // request bytes after it. The frame ends with the quantity.
    EXPECT_EQ(line->writes[0], test::hexBytes("00 01 00 00 00 06 07 03 00 0A 00 01"));
    EXPECT_EQ(line->writes[1], test::hexBytes("00 02 00 00 00 06 07 03 00 0A 00 01"));
}

TEST_F(ModbusTcp, ValuesExceptionsAndTimeOutsAsOverRtu) {
    // The two-register row joins the words 1 and 42 with the high word first: 1 * 65536 + 42 =
    // 65578.
    const struct {
        const char* what;
        uint8_t unit, function;
        uint32_t offset;
        int ioType;
        std::string expected;
    } cases[] = {
        {"holding register", 1, 3, 9, kU16, "1"},
        {"input register", 2, 4, 10, kU16, "42"},
        {"two registers", 1, 4, 9, kL32, "65578"},  // 1, 42,
        {"coils", 1, 1, 0, kU16, "0"},
        {"unknown address", 1, 3, 11, kU16, "Ch0 : ILLEGAL DATA ADDRESS"},
        {"unknown unit", 9, 3, 9, kU16, "Ch0 : TIMEOUT ERROR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        views.clear();
        read(c.unit, c.function, c.offset, c.ioType);
        // Only units 1 and 2 exist on this slave, so the request to unit 9 stays unanswered and
        // ends as a time-out, while a wrong address on unit 1 brings an exception.
        test::SimResponder slave{clock, SimFraming::Mbap, {1, 2}};
        slave.attach(*line);
        open(1);
        passes(1);
        EXPECT_EQ(only(), c.expected);
    }
}

// A reply that carries an earlier request's transaction id comes late: it is skipped and the
// wait goes on for the answer; so is a frame of another unit.
TEST_F(ModbusTcp, LateReplyIsSkippedAndTheWaitGoesOn) {
    read(1, 3, 9, kU16);
    line->onWrite = [](const std::vector<uint8_t>& req, FakeLine& l) {
        // The low byte of the transaction id is enough, as the high byte is still 0 for the first
        // request.
        const uint8_t id = req[1];
        l.arrive(2, test::bytes({0, id - 1, 0, 0, 0, 5, 1, 3, 2, 0, 99}));  // late
        l.arrive(4, test::bytes({0, id, 0, 0, 0, 5, 2, 3, 2, 0, 98}));      // another unit
        l.arrive(30, test::bytes({0, id, 0, 0, 0, 5, 1, 3, 2, 0, 7}));
    };
    open(1);
    passes(1);
    ASSERT_EQ(views.samples().size(), 1u);
    EXPECT_EQ(views.samples()[0].text, "7");
    // The last read falls on the arrival of the third frame, which shows that neither skipped
    // frame ended the wait.
    EXPECT_DOUBLE_EQ(line->readTimesMs.back() - line->writeTimesMs[0], 30.0);
    // Only the accepted answer counts: one good reply takes the balance from 0 to -1, and the
    // skipped frames add no error.
    EXPECT_EQ(thread->GetErrorBalance(), -1);
}

// A frame of this request whose length is not that of its kind is no answer: turned into an
// RTU frame it would carry its checksum where the RTU check looks for data, and pass as a 0.
TEST_F(ModbusTcp, FrameOfAnotherShapeIsNoAnswer) {
    // Unit, PDU: the RTU frame of [1 3 2 0 5] followed by its own CRC reads as a good 0.
    std::vector<uint8_t> crcInside{1, 3, 2, 0, 5};
    // The CRC is appended low byte first, the order in which an RTU frame carries it.
    const uint16_t crc = Crc16(crcInside.data(), crcInside.size());
    crcInside.push_back(uint8_t(crc & 0xFF));
    crcInside.push_back(uint8_t(crc >> 8));
    const struct {
        const char* what;
        std::vector<uint8_t> unitAndPdu;
    } cases[] = {
        {"exception with more bytes", {1, 0x83, 0x81, 0x81, 0x81, 0x81}},
        {"exception without its code", {1, 0x83}},
        {"data with its own checksum behind", crcInside},
        {"data cut short", {1, 3, 2, 0}},
        {"byte count alone", {1, 3, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        views.clear();
        read(1, 3, 9, kU16);
        const std::vector<uint8_t> pdu = c.unitAndPdu;
        line->onWrite = [pdu](const std::vector<uint8_t>& req, FakeLine& l) {
            // The header size includes the unit id, which is already the first byte of the row's
            // data, hence one byte less.
            std::vector<uint8_t> frame(kMbapHeaderSize - 1 + pdu.size());
            frame[0] = req[0];
            frame[1] = req[1];
            // The length field fits the bytes that follow, so the header is consistent and only
            // the shape of the content is wrong.
            frame[5] = uint8_t(pdu.size());
            std::copy(pdu.begin(), pdu.end(), frame.begin() + kMbapHeaderSize - 1);
            l.arrive(2, frame);
            // The proper answer has the same transaction id and comes 28 ms later, so it is only
            // reached if the first frame was passed over.
            l.arrive(30, test::bytes({req[0], req[1], 0, 0, 0, 5, 1, 3, 2, 0, 7}));
        };
        open(1);
        passes(1);
        EXPECT_EQ(only(), "7");
    }
}

TEST_F(ModbusTcp, OnlyALateReplyIsATimeOut) {
    read(1, 3, 9, kU16);
    line->onWrite = [](const std::vector<uint8_t>& req, FakeLine& l) {
        // An id one above the request's belongs to no request sent so far, so nothing that arrives
        // can be taken as the answer.
        l.arrive(2, test::bytes({0, req[1] + 1, 0, 0, 0, 5, 1, 3, 2, 0, 99}));
    };
    open(1);
    passes(1);
    EXPECT_EQ(only(), "Ch0 : TIMEOUT ERROR");
    EXPECT_EQ(thread->GetErrorBalance(), 0);
}

TEST_F(ModbusTcp, RegisterWriteIsAcknowledgedAndReadsBack) {
    thread->SetDeviceIndex(kRegisterWriterIndex);
    DeviceStr_& s = read(1, 6, 150, kRegisterWrite);
    // read() has already activated the channel, so it is switched off again before the
    // write-specific fields replace those for reading.
    s.active.store(false);
    s.quantity = 1234;  // the value to write
    // A register write is answered by an echo of the request, eight bytes long in RTU form.
    s.replyLength = 8;
    s.channelName = "WRITE";
    s.active.store(true, std::memory_order_release);
    test::SimResponder slave{clock, SimFraming::Mbap, {1}};
    slave.attach(*line);
    open(1);
    passes(1);
    EXPECT_TRUE(s.writeAcknowledged.load());

    make(true);
    thread->SetProtocol(kProtocolModbusTcp);
    read(1, 3, 150, kU16);
    // The same slave object is attached to the new line, so the value written through the first
    // one can be read back.
    slave.attach(*line);
    views.clear();
    open(1);
    passes(1);
    EXPECT_EQ(only(), "1234");
}

}  // namespace
}  // namespace tessarin
