/*
 * Builds Modbus RTU and ASCII frames with matching checks, and a polling thread whose passes the
 * test runs itself, so intervals and time-outs play out in virtual time. A test fills slots with
 * channel(), scripts the line's onWrite, calls open() and then steps with passes() or runForMs().
 * Both steppers hand the same walk to RunPass, so the round through the channel list carries on
 * from one call to the next.
 */
#pragma once
// A polling thread on a virtual clock and a fake line, driven pass by pass.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "acquisition/checksums.h"
#include "acquisition/modbus_rtu.h"
#include "acquisition/seri_thread.h"
#include "support/support.h"

namespace tessarin::test {

inline std::vector<uint8_t> rtuReply(std::vector<uint8_t> body) {
    const uint16_t crc = Crc16(body.data(), body.size());
    // The CRC goes out low byte first: 0x0A84 is sent as 84 0A.
    body.push_back(uint8_t(crc & 0xFF));
    body.push_back(uint8_t(crc >> 8));
    return body;
}

// A Modbus ASCII frame of `body` with its LRC.
inline std::string asciiFrame(const std::vector<uint8_t>& body) {
    std::string out = ":";
    auto put = [&](uint8_t b) {
        out += "0123456789ABCDEF"[b >> 4];
        out += "0123456789ABCDEF"[b & 0xF];
    };
    for (uint8_t b : body) put(b);
    // The LRC covers the raw bytes, not their hex digits: {1, 3, 2, 0, 42} sums to 0x30, so the
    // LRC is D0 and the frame is ":010302002AD0" plus CR LF, 15 characters.
    put(Lrc(body.data(), body.size()));
    return out + "\r\n";
}

struct ChannelTiming {
    uint32_t readInterval, responseTime, timeOut;  // ms
};

// Fills `s` as a started S16 channel on slave 1, function 3, at `reg` and activates it.
inline void fillHoldingChannel(DeviceStr_& s, const std::string& name, uint32_t reg,
                               ChannelTiming timing, const std::string& logDirectory,
                               Clock& clock) {
    s.slaveId = 1;
    s.functionCode = 3;
    s.offset = reg;
    s.quantity = 1;
    s.ioType = kS16;
    s.requestCheck = RtuRequestCheck(1, 3, reg, 1);
    // Slave, function, byte count, two data bytes and two CRC bytes.
    s.replyLength = 7;
    s.readInterval = timing.readInterval;
    s.responseTime = timing.responseTime;
    s.timeOut = timing.timeOut;
    s.channelName = name;
    s.logDirectory = logDirectory;
    s.valueFormatIndex = "0";
    s.newFileInterval = 60;
    s.newFolderInterval = 24;
    s.folderNumber = 1;
    s.fileNumber = 1;
    s.counterFrequency = clock.frequency();
    s.channelStartCounter = clock.counter();
    s.startTime = clock.now();
    s.folderStartTime = clock.now();
    // Stored last with release order, so a thread that loads true with acquire order also sees the
    // fields set above.
    s.active.store(true, std::memory_order_release);
}

struct PollingFixture : ::testing::Test {
    // The context holds pointers to clock, views and panel; declared before thread, they are
    // destroyed after it.
    VirtualClock clock;
    RecordingViews views;
    MessagePanel panel;
    TempDir logs;
    std::unique_ptr<TSeriThread> thread;
    FakeLine* line = nullptr;
    int walk = -1;

    void SetUp() override { make(false); }

    // Replaces thread and line, so older pointers or slot references dangle. Clock, views, panel
    // and logs carry over; a test that loops over cases clears what it counts.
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

    // An S16 holding-register channel on slave 1 in `slot`, reading register `slot`.
    DeviceStr_& channel(int slot, uint32_t interval = 1000, uint32_t response = 50,
                        uint32_t timeout = 500) {
        DeviceStr_& s = thread->Slot(slot);
        fillHoldingChannel(s, "Ch" + std::to_string(slot), uint32_t(slot),
                           {interval, response, timeout}, logs.str(), clock);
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
    // Passes until `ms` of virtual time have gone by.
    void runForMs(double ms) {
        // Checked only between passes, so the last pass may run beyond it.
        const double end = clock.elapsedMs() + ms;
        while (clock.elapsedMs() < end) thread->RunPass(walk);
    }
    // Replies 42 to every request after `delayMs`.
    void answerAfter(double delayMs) {
        line->onWrite = [delayMs](const std::vector<uint8_t>& req, FakeLine& l) {
            l.arrive(delayMs, rtuReply({req[0], req[1], 2, 0, 42}));
        };
    }
};

}  // namespace tessarin::test
