#pragma once
// MQTT 3.1.1 framing: the packets a publishing client sends, and a decoder for what a broker
// answers it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessarin {

// The largest remaining length four length bytes can hold.
constexpr size_t kMqttMaxRemaining = 268435455;

struct MqttConnectFields {
    std::string_view clientId;
    std::string_view username;   // empty: none
    std::string_view password;   // sent only with a user name
    std::string_view willTopic;  // empty: no will; else retained, QoS 1
    std::string_view willPayload;
    int keepAliveSeconds = 30;
};

// Each appends one packet to `out`; false (and `out` as it was) when a field does not fit
// the protocol's limits.
bool AppendConnect(std::string& out, const MqttConnectFields& f);
bool AppendPublish(std::string& out, std::string_view topic, std::string_view payload, int qos,
                   bool retain, uint16_t packetId);
void AppendPingReq(std::string& out);
void AppendDisconnect(std::string& out);

// The packet id after `id`: 1 to 65535, round and round; never 0.
inline uint16_t NextPacketId(uint16_t id) {
    return uint16_t(id == 65535 ? 1 : id + 1);
}

struct MqttInbound {
    enum Kind : uint8_t { kConnack, kPuback, kPingresp };
    Kind kind = kConnack;
    int value = 0;  // CONNACK: the return code; PUBACK: the packet id
};

// The text a broker's CONNACK return code stands for.
std::string ConnackText(int returnCode);

// Takes what the broker sends in pieces of any size; a packet split over several pieces comes
// out whole, several in one piece come out in order. The only bytes kept between pieces are
// those of the packet being read (a few), whatever the broker sends.
class MqttDecoder {
public:
    // Appends each whole packet in `data` to `out`; false at the first malformed or unexpected
    // packet, and for every feed after it (error() says why).
    bool feed(const uint8_t* data, size_t size, std::vector<MqttInbound>& out);
    const std::string& error() const { return error_; }
    void reset() { *this = MqttDecoder(); }

private:
    enum class State : uint8_t { kType, kLength, kBody, kSkip, kFailed };
    bool fail(std::string why);
    bool headerDone();
    bool bodyDone(std::vector<MqttInbound>& out);

    State state_ = State::kType;
    uint8_t type_ = 0;
    uint8_t lengthBytes_ = 0;
    uint32_t remaining_ = 0;
    uint8_t body_[2] = {};
    uint8_t have_ = 0;
    std::string error_;
};

}  // namespace tessarin
