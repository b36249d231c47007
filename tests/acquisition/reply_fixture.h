#pragma once
// A receive buffer, a slot, an error balance and a message panel for the reply checks.
#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acquisition/reply_context.h"
#include "acquisition/seri_thread.h"
#include "acquisition/word_order.h"
#include "support/support.h"

namespace tessarin::test {

struct SlotSetup {
    uint8_t function = 3;
    uint8_t ioType = kS16;
    uint32_t quantity = 1;
    uint32_t offset = 0;
    int32_t replyLength = 7;
    const char* name = "Temp";
    uint8_t wordOrder = kWordsABCD;
};

inline void setRequest(DeviceStr_& slot, uint8_t slave, uint8_t function, uint32_t offset,
                       uint32_t quantity) {
    slot.slaveId = slave;
    slot.functionCode = function;
    slot.offset = offset;
    slot.quantity = quantity;
}

struct ReplyFixture {
    static constexpr const char* kPreviousText = "earlier text";

    std::array<uint8_t, kReceiveBufferSize> buffer{};
    DeviceStr_ slot;
    std::atomic<int32_t> balance{0};
    MessagePanel panel;
    RecordingViews views;
    ReplyContext context{buffer.data(), slot, balance, panel, views};

    explicit ReplyFixture(const SlotSetup& s = {}) {
        setup(s);
        panel.set(kPreviousText);
    }
    void setup(const SlotSetup& s) {
        slot.slaveId = 1;
        slot.functionCode = s.function;
        slot.ioType = s.ioType;
        slot.quantity = s.quantity;
        slot.offset = s.offset;
        slot.replyLength = s.replyLength;
        slot.channelName = s.name;
        slot.wordOrder = s.wordOrder;
    }
    // Puts the bytes in the buffer as the polling loop does (the rest cleared) and returns
    // their count.
    int receive(const std::vector<uint8_t>& reply) {
        buffer.fill(0);
        if (!reply.empty()) std::memcpy(buffer.data(), reply.data(), reply.size());
        return int(reply.size());
    }
    int receive(const std::string& text) {
        return receive(std::vector<uint8_t>(text.begin(), text.end()));
    }
};

// One reply on a fresh slot and what it must leave behind.
struct ReplyCase {
    const char* what;
    SlotSetup slot;
    const char* reply;  // hex bytes (RTU) or the characters (ASCII)
    int status;
    uint64_t value;
    const char* panel;  // ReplyFixture::kPreviousText: nothing shown
    int balance;
};

template <typename Parse>
void expectReply(const ReplyCase& c, const std::vector<uint8_t>& reply, Parse parse) {
    SCOPED_TRACE(c.what);
    ReplyFixture f(c.slot);
    const ReplyResult r = parse(f.context, f.receive(reply));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.ioType, c.slot.ioType);
    EXPECT_EQ(f.panel.get(), c.panel);
    EXPECT_EQ(f.balance.load(), c.balance);
    const auto shown = f.views.messages();
    if (std::string(c.panel) == ReplyFixture::kPreviousText)
        EXPECT_TRUE(shown.empty());
    else
        EXPECT_EQ(shown, std::vector<std::string>{c.panel});
    EXPECT_EQ(f.slot.writeAcknowledged.load(),
              c.slot.ioType == kRegisterWrite && c.status == kReplyGood);
}

}  // namespace tessarin::test
