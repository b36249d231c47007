#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "acquisition/reconnect_backoff.h"
#include "publish/data_log_follower.h"
#include "publish/mqtt_client.h"
#include "publish/publish_settings.h"
#include "publish/publish_state.h"
#include "publish/published_channel.h"

namespace tessarin {

struct PublishStatus {
    bool connected = false;
    std::string problem;     // why the last attempt failed; empty while connected
    uint64_t inFlight = 0;   // sent, not acknowledged yet
    uint64_t published = 0;  // acknowledged since the start
    uint64_t unread = 0;     // about how many records the files hold past what was sent
    int64_t aheadForMs = 0;  // how long the files have been ahead of what was sent; 0: not
};

// The publisher's logic, driven by one thread through step() and the client's events: reads
// what the data logs hold past each channel's cursor, sends it, and moves the cursor as the
// broker acknowledges. Everything sent from the files that were there when the connection
// came up is historical. Nothing here waits.
class PublishEngine final : public MqttClientEvents {
public:
    static constexpr size_t kWindow = 1000;  // messages in flight, all channels together

    PublishEngine(PublishSettings settings, std::string password,
                  std::vector<PublishedChannel> channels, MqttClient& client, std::string statePath,
                  std::function<void(const std::string&)> report,
                  std::function<double()> unit = {});
    ~PublishEngine() override;

    // One pass at time `nowMs` (any steady milliseconds): connects when due, sends what the
    // window allows, saves the state about once a second.
    void step(int64_t nowMs);
    // Whether every record and error line the files hold now was acknowledged; what was not
    // sent yet is sent.
    bool drained();
    // Whether every channel's files were read to their end at the last pass: what is sent
    // then is live, and the next pass can wait for new records.
    bool caughtUp() const;
    // The clean stop: "offline" on the status topic, the state saved, disconnected.
    void finish();
    PublishStatus status() const;
    bool connected() const { return connected_; }
    bool reachable() const { return connected_ || connecting_; }

    void connected(const std::string& reason) override;
    void disconnected(const std::string& reason) override;
    void published(int messageId) override;

private:
    struct Sent {
        int id = 0;
        bool error = false;
        bool acknowledged = false;
        LogPosition end;  // data: past the record
        int64_t record = 0;
        int64_t errorEnd = 0;
    };
    struct Channel {
        PublishedChannel info;
        std::unique_ptr<DataLogFollower> data;
        std::unique_ptr<ErrorLogFollower> errors;
        PublishCursor cursor;
        std::deque<Sent> sent;
        LogPosition liveFrom;  // records ending at or before it are historical
        std::string dataTopic, errorTopic;
        bool atEnd = false;
        bool errorsAtEnd = false;
    };

    void attempt(int64_t nowMs);
    void failed(const std::string& reason, int64_t nowMs, bool refused);
    void rewind();
    void fill();
    void saveState(bool force, int64_t nowMs);
    void say(const std::string& text);

    PublishSettings settings_;
    std::string password_;
    MqttClient& client_;
    std::string statePath_;
    std::function<void(const std::string&)> report_;
    ReconnectBackoff backoff_;
    std::vector<Channel> channels_;
    std::unordered_map<int, size_t> byId_;  // message id -> channel
    std::string statusTopic_;
    PublishCursors saved_;
    bool connected_ = false, connecting_ = false, dirty_ = false, finishing_ = false;
    int64_t now_ = 0, nextAttempt_ = 0, connectStarted_ = 0, lastSave_ = 0;
    int64_t caughtUpAt_ = 0, aheadForMs_ = 0, lastCount_ = INT64_MIN / 2;
    uint64_t unread_ = 0;
    int64_t lastFill_ = INT64_MIN / 2, lastLookAround_ = INT64_MIN / 2;
    std::string lastSaid_, problem_;
    uint64_t inFlight_ = 0, published_ = 0;
    size_t turn_ = 0;
    std::string payload_;
};

}  // namespace tessarin
