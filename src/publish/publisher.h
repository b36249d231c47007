#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "publish/mqtt_client.h"
#include "publish/publish_engine.h"
#include "publish/publish_health.h"
#include "publish/publish_settings.h"
#include "publish/published_channel.h"

namespace tessarin {

class ChannelManager;

// The channels a manager logs, as the publisher names them.
std::vector<PublishedChannel> PublishedChannelsOf(ChannelManager& manager);

// The publisher on its own thread. Messages (connected, refused, lost) go to `report`, and
// its health to `health` whenever it changes (a backlog's size about once a second), both
// from that thread.
class Publisher {
public:
    // What a program's stop gives the publisher to send what the files hold.
    static constexpr double kStopDrainSeconds = 10;

    // Reads the password file (warning through `report` when others may read it); false with
    // the reason when publishing cannot start.
    static std::unique_ptr<Publisher> Start(const PublishSettings& settings,
                                            std::vector<PublishedChannel> channels,
                                            const std::string& statePath,
                                            std::function<void(const std::string&)> report,
                                            std::string& why,
                                            std::unique_ptr<MqttClient> client = {},
                                            std::function<void(const PublishHealth&)> health = {});
    ~Publisher();  // stop(0)

    // Sends what the files hold for up to `drainSeconds`, then "offline", and ends the thread.
    void stop(double drainSeconds);
    PublishStatus status();

private:
    Publisher() = default;
    void run();
    void tellHealth(const PublishHealth& health, int64_t nowMs);

    std::unique_ptr<MqttClient> client_;
    std::unique_ptr<PublishEngine> engine_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int64_t> drainUntilMs_{0};
    std::mutex statusMutex_;
    PublishStatus status_;
    std::function<void(const PublishHealth&)> health_;
    std::optional<PublishHealth> told_;
    int64_t toldAtMs_ = 0;
};

}  // namespace tessarin
