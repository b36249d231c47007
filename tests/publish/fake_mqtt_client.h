#pragma once
// An MQTT client that keeps what it was asked to send; the test plays the broker.
#include <string>
#include <vector>

#include "publish/mqtt_client.h"

namespace tessarin::test {

struct FakeMessage {
    std::string topic, payload;
    int qos = 0;
    bool retain = false;
    int id = 0;
};

class FakeMqttClient final : public MqttClient {
public:
    void setEvents(MqttClientEvents* events) override { events_ = events; }
    bool connect(const MqttConnectOptions& options, std::string& why) override {
        ++connects;
        last = options;
        if (!refuseWith.empty()) {
            why = refuseWith;
            return false;
        }
        return true;
    }
    bool publish(const std::string& topic, std::string_view payload, int qos, bool retain,
                 int& id) override {
        if (refusePublishes > 0) {
            --refusePublishes;
            return false;
        }
        id = ++nextId_;
        sent.push_back({topic, std::string(payload), qos, retain, id});
        return true;
    }
    void disconnect() override { ++disconnects; }
    void loop(int) override {}

    // The messages on topics that hold `part`, in sending order.
    std::vector<FakeMessage> on(const std::string& part) const {
        std::vector<FakeMessage> out;
        for (const FakeMessage& m : sent)
            if (m.topic.find(part) != std::string::npos) out.push_back(m);
        return out;
    }

    MqttClientEvents* events_ = nullptr;
    std::vector<FakeMessage> sent;
    MqttConnectOptions last;
    std::string refuseWith;
    int refusePublishes = 0;  // the next N publishes are refused
    int connects = 0, disconnects = 0;

private:
    int nextId_ = 0;
};

}  // namespace tessarin::test
