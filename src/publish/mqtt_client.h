#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace tessarin {

struct MqttConnectOptions {
    std::string host;
    int port = 1883;
    std::string clientId;
    std::string username;
    std::string password;
    bool tls = false;
    std::string caFile, certFile, keyFile;  // empty CA file with TLS: the system's CAs
    std::string willTopic;                  // retained, QoS 1
    std::string willPayload;
    int keepAliveSeconds = 30;
};

// What the client tells its owner, always from inside loop(). An event may publish and
// disconnect; a loop() called from one does nothing.
class MqttClientEvents {
public:
    virtual ~MqttClientEvents() = default;
    // The broker's answer to a connect: accepted when `reason` is empty.
    virtual void connected(const std::string& reason) = 0;
    virtual void disconnected(const std::string& reason) = 0;
    // A message was acknowledged (QoS 1) or sent (QoS 0).
    virtual void published(int messageId) = 0;
};

// The one door to the broker. Not thread-safe: one thread calls everything.
class MqttClient {
public:
    virtual ~MqttClient() = default;
    virtual void setEvents(MqttClientEvents* events) = 0;
    // Starts a connection; false with the reason when it could not even start (then no
    // event follows).
    virtual bool connect(const MqttConnectOptions& options, std::string& why) = 0;
    // Queues a message; false when the client cannot take it (not connected).
    virtual bool publish(const std::string& topic, std::string_view payload, int qos, bool retain,
                         int& messageId) = 0;
    virtual void disconnect() = 0;
    // Serves the network for up to `timeoutMs` and delivers the events.
    virtual void loop(int timeoutMs) = 0;
};

// MQTT 3.1.1 of our own, over TCP or TLS.
std::unique_ptr<MqttClient> MakeMqttClient();

}  // namespace tessarin
