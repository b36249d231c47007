/*
 * Builds MQTT 3.1.1 client packets byte by byte and decodes the broker's answers with a state
 * machine. The builders for CONNECT and PUBLISH check their fields and sum the remaining length
 * before they write, because that length stands ahead of the fields it counts. On the way in,
 * feed() walks the type byte, the length bytes and then a body or a skipped stretch; headerDone()
 * picks which, and bodyDone() turns a finished body into an MqttInbound. The state lives in the
 * decoder's members, so a packet may end in a later feed(), and a failure lasts until reset().
 */
#include "publish/mqtt_packets.h"

#include <algorithm>

namespace tessarin {

namespace {

enum : uint8_t {
    kConnect = 1,
    kConnack = 2,
    kPublish = 3,
    kPuback = 4,
    kPingreq = 12,
    kPingresp = 13,
    kDisconnect = 14,
};

constexpr size_t kMaxString = 65535;

// Seven bits a byte, lowest first, the top bit set while more follow: 321 goes out as 0xC1 0x02.
// Zero still writes its one byte.
void appendRemaining(std::string& out, size_t n) {
    do {
        uint8_t byte = uint8_t(n & 0x7F);
        n >>= 7;
        if (n) byte |= 0x80;
        out.push_back(char(byte));
    } while (n);
}

// High byte first. Callers keep `v` within 65535; higher bits would be lost.
void appendU16(std::string& out, size_t v) {
    out.push_back(char(v >> 8));
    out.push_back(char(v & 0xFF));
}

void appendString(std::string& out, std::string_view s) {
    appendU16(out, s.size());
    out.append(s);
}

}  // namespace

bool AppendConnect(std::string& out, const MqttConnectFields& f) {
    const bool will = !f.willTopic.empty();
    const bool user = !f.username.empty();
    const bool password = user && !f.password.empty();
    for (std::string_view s : {f.clientId, f.username, f.password, f.willTopic, f.willPayload})
        if (s.size() > kMaxString) return false;
    if (f.keepAliveSeconds < 0 || f.keepAliveSeconds > 65535) return false;
    // 10 is the protocol name with its length (6), level (1), flags (1) and keep-alive (2); each
    // later 2 is a string's length prefix. These sums must match what is appended below, or the
    // broker misreads where the packet ends.
    size_t remaining = 10 + 2 + f.clientId.size();
    if (will) remaining += 4 + f.willTopic.size() + f.willPayload.size();
    if (user) remaining += 2 + f.username.size();
    if (password) remaining += 2 + f.password.size();

    out.push_back(char(kConnect << 4));
    appendRemaining(out, remaining);
    appendString(out, "MQTT");
    out.push_back(4);      // 3.1.1
    uint8_t flags = 0x02;  // clean session: the files, not the broker, hold what is unsent
    if (will) flags |= 0x04 | 0x08 | 0x20;  // QoS 1, retained
    if (password) flags |= 0x40;
    if (user) flags |= 0x80;
    out.push_back(char(flags));
    appendU16(out, size_t(f.keepAliveSeconds));
    appendString(out, f.clientId);
    // The protocol fixes this order, and the flags tell the broker which of these fields to
    // expect.
    if (will) {
        appendString(out, f.willTopic);
        appendString(out, f.willPayload);
    }
    if (user) appendString(out, f.username);
    if (password) appendString(out, f.password);
    return true;
}

bool AppendPublish(std::string& out, std::string_view topic, std::string_view payload, int qos,
                   bool retain, uint16_t packetId) {
    if (topic.empty() || topic.size() > kMaxString || (qos != 0 && qos != 1)) return false;
    if (qos == 1 && packetId == 0) return false;
    const size_t remaining = 2 + topic.size() + (qos ? 2 : 0) + payload.size();
    if (remaining > kMqttMaxRemaining) return false;
    // QoS sits in bits 1 and 2, retain in bit 0: a retained QoS 1 message starts with 0x33.
    out.push_back(char(kPublish << 4 | qos << 1 | (retain ? 1 : 0)));
    appendRemaining(out, remaining);
    appendString(out, topic);
    if (qos) appendU16(out, packetId);
    out.append(payload);
    return true;
}

void AppendPingReq(std::string& out) {
    out.push_back(char(kPingreq << 4));
    out.push_back(0);
}

void AppendDisconnect(std::string& out) {
    out.push_back(char(kDisconnect << 4));
    out.push_back(0);
}

std::string ConnackText(int returnCode) {
    switch (returnCode) {
        case 0:
            return "Connection Accepted.";
        case 1:
            return "Connection Refused: unacceptable protocol version.";
        case 2:
            return "Connection Refused: identifier rejected.";
        case 3:
            return "Connection Refused: broker unavailable.";
        case 4:
            return "Connection Refused: bad user name or password.";
        case 5:
            return "Connection Refused: not authorised.";
        default:
            return "Connection Refused: unknown reason.";
    }
}

bool MqttDecoder::fail(std::string why) {
    state_ = State::kFailed;
    error_ = "protocol error: " + std::move(why);
    return false;
}

// The type and length are known: is it a packet a broker may send this client?
bool MqttDecoder::headerDone() {
    const uint8_t kind = type_ >> 4, flags = type_ & 0x0F;
    size_t expected = 0;
    switch (kind) {
        case kConnack:
        case kPuback:
            expected = 2;
            break;
        case kPingresp:
            break;
        case kPublish:
            // Nothing is subscribed to, so nothing is meant for us: passed over unread.
            state_ = State::kSkip;
            return true;
        default:
            return fail("unexpected packet type " + std::to_string(kind));
    }
    if (flags != 0) return fail("packet type " + std::to_string(kind) + " with flags");
    // Also keeps the body within the two bytes of body_.
    if (remaining_ != expected)
        return fail("packet type " + std::to_string(kind) + " of length " +
                    std::to_string(remaining_));
    state_ = State::kBody;
    have_ = 0;
    return true;
}

bool MqttDecoder::bodyDone(std::vector<MqttInbound>& out) {
    switch (type_ >> 4) {
        case kConnack:
            if (body_[0] & 0xFE) return fail("CONNACK with reserved flags");
            out.push_back({MqttInbound::kConnack, body_[1]});
            break;
        case kPuback: {
            // High byte first, as sent: 0x01 0x02 is id 258.
            const int id = body_[0] << 8 | body_[1];
            if (id == 0) return fail("PUBACK for packet id 0");
            out.push_back({MqttInbound::kPuback, id});
            break;
        }
        default:
            out.push_back({MqttInbound::kPingresp, 0});
            break;
    }
    state_ = State::kType;
    return true;
}

bool MqttDecoder::feed(const uint8_t* data, size_t size, std::vector<MqttInbound>& out) {
    size_t i = 0;
    // The two extra conditions finish a packet that needs no more bytes. Without them a PINGRESP,
    // or an acknowledgement whose last byte ends the piece, would wait for the next feed().
    while (i < size || (state_ == State::kBody && have_ == remaining_) ||
           (state_ == State::kSkip && remaining_ == 0)) {
        switch (state_) {
            case State::kFailed:
                return false;
            case State::kType:
                type_ = data[i++];
                remaining_ = 0;
                lengthBytes_ = 0;
                state_ = State::kLength;
                break;
            case State::kLength: {
                const uint8_t b = data[i++];
                // Undoes appendRemaining: 0xC1 0x02 gives 65 + (2 << 7) = 321.
                remaining_ |= uint32_t(b & 0x7F) << (7 * lengthBytes_);
                if (++lengthBytes_ == 4 && (b & 0x80))
                    return fail("remaining length longer than 4 bytes");
                if (!(b & 0x80) && !headerDone()) return false;
                break;
            }
            case State::kBody:
                if (have_ < remaining_) {
                    body_[have_++] = data[i++];
                } else if (!bodyDone(out)) {
                    return false;
                }
                break;
            case State::kSkip: {
                // The skipped packet may outlast this piece; remaining_ carries the rest over to
                // the next.
                const size_t n = std::min<size_t>(remaining_, size - i);
                remaining_ -= uint32_t(n);
                i += n;
                if (remaining_ == 0) state_ = State::kType;
                break;
            }
        }
    }
    // An empty piece does not enter the loop after a failure, so the failure is told here.
    return state_ != State::kFailed;
}

}  // namespace tessarin
