// MQTT 3.1.1 framing: the bytes of what the client sends, checked against the standard's
// layout written out by hand, and the decoder on any split of what a broker may send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "publish/mqtt_packets.h"

namespace tessarin {
namespace {

std::string bytes(std::initializer_list<int> list) {
    // Each int is cut to its low byte, so 0xFF can be written plainly, and a 0 is kept as a byte
    // where a C string would end.
    std::string s;
    for (int b : list) s.push_back(char(b));
    return s;
}

// An MQTT string: its length in two bytes, high byte first, then the characters. "a/b" gives 00 03
// 61 2F 62, and an empty string still takes the two bytes 00 00.
std::string text(std::string_view s) {
    return bytes({int(s.size() >> 8), int(s.size() & 0xFF)}) + std::string(s);
}

struct ConnectCase {
    const char* name;
    // In order: client id, user name, password, will topic, will message, keep-alive seconds. The
    // packet's payload has another order: id, will topic, will message, user name, password.
    MqttConnectFields fields;
    // Bits of the connect flags: 0x02 clean session, 0x04 will, 0x08 will at QoS 1, 0x20 will
    // retained, 0x40 password, 0x80 user name. EmptyWill's 0x2E is thus the first four together: a
    // will topic alone is enough to announce a will.
    int flags;
    std::string payload;  // after the keep-alive
};

TEST(MqttPackets, ConnectCarriesLevel4CleanSessionAndTheFieldsGiven) {
    const ConnectCase cases[] = {
        {"IdOnly", {"c1", "", "", "", "", 30}, 0x02, text("c1")},
        {"Everything",
         {"logger", "user", "pw", "p/status", "offline", 60},
         0x02 | 0x04 | 0x08 | 0x20 | 0x40 | 0x80,
         text("logger") + text("p/status") + text("offline") + text("user") + text("pw")},
        {"UserWithoutPassword", {"c", "user", "", "", "", 30}, 0x82, text("c") + text("user")},
        // A password without a user name is not allowed by the standard: left out.
        {"PasswordWithoutUser", {"c", "", "pw", "", "", 30}, 0x02, text("c")},
        {"EmptyWill", {"c", "", "", "t", "", 30}, 0x2E, text("c") + text("t") + text("")},
    };
    for (const ConnectCase& c : cases) {
        SCOPED_TRACE(c.name);
        // After the protocol name come level 4, the flags and a two-byte keep-alive. Its high byte
        // is fixed at 0 here, so a case needs a keep-alive below 256.
        const std::string variable =
            text("MQTT") + bytes({4, c.flags, 0, c.fields.keepAliveSeconds});
        const std::string body = variable + c.payload;
        // The expected frame below writes the remaining length as one byte, which holds only up to
        // 127.
        ASSERT_LT(body.size(), 128u);
        std::string out = "x";  // appended to, not replaced
        ASSERT_TRUE(AppendConnect(out, c.fields));
        EXPECT_EQ(out, "x" + bytes({0x10, int(body.size())}) + body);
    }
}

TEST(MqttPackets, PublishLayoutAndRemainingLengthAtEachByteCountsEdge) {
    std::string out;
    ASSERT_TRUE(AppendPublish(out, "a/b", "42", 0, true, 0));
    // 0x31 is a PUBLISH with the retain bit. At QoS 0 no packet id is sent, so the length is 2 + 3
    // for the topic and 2 for the payload: 7.
    EXPECT_EQ(out, bytes({0x31, 7}) + text("a/b") + "42");
    out.clear();
    ASSERT_TRUE(AppendPublish(out, "a/b", "42", 1, false, 0x1234));
    // 0x32 is QoS 1 without retain; the two id bytes, high byte first, stand between topic and
    // payload and raise the length to 9.
    EXPECT_EQ(out, bytes({0x32, 9}) + text("a/b") + bytes({0x12, 0x34}) + "42");

    // Remaining lengths where the encoding gains a byte; topic "t" and a packet id: 5 bytes.
    const struct {
        size_t remaining;
        // Seven bits a byte, lowest group first, with the high bit set while more bytes follow:
        // 128 is 0 + 1 * 128, so 0x80 0x01.
        std::string encoded;
    } lengths[] = {
        {127, bytes({0x7F})},
        {128, bytes({0x80, 0x01})},
        {16383, bytes({0xFF, 0x7F})},
        {16384, bytes({0x80, 0x80, 0x01})},
        {2097151, bytes({0xFF, 0xFF, 0x7F})},
        {2097152, bytes({0x80, 0x80, 0x80, 0x01})},
    };
    for (const auto& l : lengths) {
        SCOPED_TRACE(l.remaining);
        out.clear();
        ASSERT_TRUE(AppendPublish(out, "t", std::string(l.remaining - 5, 'v'), 1, false, 7));
        // Byte 0 holds the packet type and flags, so the length starts at index 1.
        EXPECT_EQ(out.substr(1, l.encoded.size()), l.encoded);
        EXPECT_EQ(out.size(), 1 + l.encoded.size() + l.remaining);
        EXPECT_EQ(out.substr(1 + l.encoded.size(), 5), text("t") + bytes({0, 7}));
    }
}

TEST(MqttPackets, WhatTheProtocolCannotCarryIsRefusedAndLeavesTheBufferAsItWas) {
    // String lengths travel in two bytes, which makes 65535 the longest that fits.
    const std::string longest(65535, 't'), tooLong(65536, 't');
    std::string out = "kept";
    EXPECT_FALSE(AppendPublish(out, "", "x", 1, false, 1));
    EXPECT_FALSE(AppendPublish(out, tooLong, "x", 0, false, 0));
    // QoS 2 is refused even with a valid id.
    EXPECT_FALSE(AppendPublish(out, "t", "x", 2, false, 1));
    EXPECT_FALSE(AppendPublish(out, "t", "x", 1, false, 0));  // QoS 1 needs an id
    EXPECT_FALSE(AppendConnect(out, {tooLong, "", "", "", "", 30}));
    EXPECT_FALSE(AppendConnect(out, {"c", "", "", "t", tooLong, 30}));
    // The keep-alive is a two-byte field as well, so 65536 is one too many.
    EXPECT_FALSE(AppendConnect(out, {"c", "", "", "", "", 65536}));
    // The refused calls share one buffer, so a frame begun by any of them before its check would
    // show here.
    EXPECT_EQ(out, "kept");
    EXPECT_TRUE(AppendPublish(out, longest, "x", 0, false, 0));
}

TEST(MqttPackets, PingAndDisconnect) {
    std::string out;
    AppendPingReq(out);
    AppendDisconnect(out);
    // Two packets of two bytes each, both with a remaining length of 0, the second appended behind
    // the first.
    EXPECT_EQ(out, bytes({0xC0, 0, 0xE0, 0}));
}

TEST(MqttPackets, PacketIdsRunFrom1To65535AndNeverReach0) {
    EXPECT_EQ(NextPacketId(0), 1);
    EXPECT_EQ(NextPacketId(1), 2);
    EXPECT_EQ(NextPacketId(65534), 65535);
    // The protocol forbids id 0, so the count wraps to 1.
    EXPECT_EQ(NextPacketId(65535), 1);
}

using Packets = std::vector<std::pair<MqttInbound::Kind, int>>;

struct Decoded {
    Packets packets;
    bool good = true;
};

// Feeds `stream` in pieces that end at `cuts` (and at its end).
Decoded decode(const std::string& stream, const std::vector<size_t>& cuts = {}) {
    MqttDecoder d;
    Decoded r;
    std::vector<MqttInbound> out;
    size_t from = 0;
    std::vector<size_t> ends = cuts;
    ends.push_back(stream.size());
    // Cuts must rise and stay within the stream, because to - from is unsigned. A cut at 0 or at
    // the very end feeds an empty piece.
    for (size_t to : ends) {
        // feed stands left of the && so that later pieces are still fed after a failure; packets
        // wrongly delivered past an error would then show up in the comparison.
        r.good = d.feed(reinterpret_cast<const uint8_t*>(stream.data()) + from, to - from, out) &&
                 r.good;
        from = to;
    }
    // The value is the return code for a CONNACK, the packet id for a PUBACK and 0 for a PINGRESP.
    for (const MqttInbound& m : out) r.packets.push_back({m.kind, m.value});
    return r;
}

const auto kConnack = MqttInbound::kConnack;
const auto kPuback = MqttInbound::kPuback;
const auto kPingresp = MqttInbound::kPingresp;

struct DecodeCase {
    const char* name;
    std::string stream;
    Packets packets;  // those before any error
    bool good;
};

// Lengths are read as they come: 0x82 0x00 is 2 + 0 * 128 = 2, accepted though one byte would do,
// while a fifth length byte is an error. PubackTooLong has no body at all, so its length alone
// must fail it. In GoodThenBad id 7 is kept and id 8, behind the error, is not delivered.
const DecodeCase kDecodeCases[] = {
    {"Accepted", bytes({0x20, 2, 0, 0}), {{kConnack, 0}}, true},
    {"SessionPresentStillAccepted", bytes({0x20, 2, 1, 0}), {{kConnack, 0}}, true},
    {"NotAuthorised", bytes({0x20, 2, 0, 5}), {{kConnack, 5}}, true},
    {"AcksAndPing",
     bytes({0x40, 2, 0, 1, 0x40, 2, 0xFF, 0xFF, 0xD0, 0, 0x40, 2, 0x12, 0x34}),
     {{kPuback, 1}, {kPuback, 65535}, {kPingresp, 0}, {kPuback, 0x1234}},
     true},
    // Nothing is subscribed, so a PUBLISH is passed over, however long, and what follows read.
    {"PublishSkipped", bytes({0x32, 6, 0, 1, 't', 0, 9, 'v', 0x40, 2, 0, 3}), {{kPuback, 3}}, true},
    {"LongPublishSkipped",
     bytes({0x30, 0x80, 0x01}) + std::string(128, 'p') + bytes({0xD0, 0}),
     {{kPingresp, 0}},
     true},
    {"NonMinimalLength", bytes({0x40, 0x82, 0x00, 0, 1}), {{kPuback, 1}}, true},
    {"LengthOfFiveBytes", bytes({0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), {}, false},
    {"ConnackTooLong", bytes({0x20, 3, 0, 0, 0}), {}, false},
    {"ConnackTooShort", bytes({0x20, 1, 0}), {}, false},
    {"PubackTooLong", bytes({0x40, 0x80, 0x80, 0x80, 0x7F}), {}, false},
    {"PingrespWithBody", bytes({0xD0, 1, 0}), {}, false},
    {"ConnackWithFlags", bytes({0x21, 2, 0, 0}), {}, false},
    {"ConnackReservedAckFlags", bytes({0x20, 2, 2, 0}), {}, false},
    {"PubackForId0", bytes({0x40, 2, 0, 0}), {}, false},
    {"Suback", bytes({0x90, 3, 0, 1, 0}), {}, false},
    {"Pubrec", bytes({0x50, 2, 0, 1}), {}, false},
    {"ConnectFromTheBroker", bytes({0x10, 0}), {}, false},
    {"Type0", bytes({0x00, 0}), {}, false},
    {"Type15", bytes({0xF0, 0}), {}, false},
    {"GoodThenBad", bytes({0x40, 2, 0, 7, 0xF0, 0, 0x40, 2, 0, 8}), {{kPuback, 7}}, false},
};

TEST(MqttDecoder, TakesEverySplitOfEveryCaseAlike) {
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.name);
        const Decoded whole = decode(c.stream);
        EXPECT_EQ(whole.good, c.good);
        EXPECT_EQ(whole.packets, c.packets);
        // Both ends are included, so an empty piece before and after the whole stream is tried
        // too, besides cuts inside the header, the length and the body.
        for (size_t cut = 0; cut <= c.stream.size(); ++cut) {
            SCOPED_TRACE(cut);
            const Decoded split = decode(c.stream, {cut});
            EXPECT_EQ(split.good, c.good);
            EXPECT_EQ(split.packets, c.packets);
        }
        std::vector<size_t> everyByte;
        // decode adds the stream's end itself, so these cuts stop one short of it and each feed
        // gets exactly one byte.
        for (size_t i = 1; i < c.stream.size(); ++i) everyByte.push_back(i);
        const Decoded bytewise = decode(c.stream, everyByte);
        EXPECT_EQ(bytewise.good, c.good);
        EXPECT_EQ(bytewise.packets, c.packets);
    }
}

TEST(MqttDecoder, StaysFailedAndSaysWhy) {
    MqttDecoder d;
    std::vector<MqttInbound> out;
    const std::string bad = bytes({0x90, 3, 0, 1, 0});
    EXPECT_FALSE(d.feed(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), out));
    EXPECT_NE(d.error().find("protocol error"), std::string::npos) << d.error();
    const std::string good = bytes({0x40, 2, 0, 1});
    // A well-formed PUBACK is refused as well: after an error the decoder takes nothing until
    // reset, which a new connection would need.
    EXPECT_FALSE(d.feed(reinterpret_cast<const uint8_t*>(good.data()), good.size(), out));
    EXPECT_TRUE(out.empty());
    d.reset();
    EXPECT_TRUE(d.feed(reinterpret_cast<const uint8_t*>(good.data()), good.size(), out));
    EXPECT_EQ(out.size(), 1u);
}

TEST(MqttDecoder, ConnackTextsNameTheRefusal) {
    EXPECT_EQ(ConnackText(4), "Connection Refused: bad user name or password.");
    EXPECT_EQ(ConnackText(5), "Connection Refused: not authorised.");
    // A code outside the standard's list still gets a text, with a general reason.
    EXPECT_EQ(ConnackText(200), "Connection Refused: unknown reason.");
}

}  // namespace
}  // namespace tessarin
