#include "publish/publisher.h"

#include <chrono>

#include "acquisition/reply_result.h"
#include "channels/channel_manager.h"

namespace tessarin {

namespace {

int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const char* typeName(int ioType) {
    switch (ioType) {
        case kS16:
            return "S16";
        case kU16:
            return "U16";
        case kL32:
            return "S32";
        case kUL32:
            return "U32";
        case kF32:
            return "F32";
        case kS64:
            return "S64";
        case kU64:
            return "U64";
        case kF64:
            return "F64";
        default:
            return "";
    }
}

// Sends with the network served between passes; the wait is what paces the thread.
constexpr int kLoopMs = 50;

}  // namespace

std::vector<PublishedChannel> PublishedChannelsOf(ChannelManager& manager) {
    std::vector<PublishedChannel> out;
    for (int d = 0; d < manager.deviceCount(); ++d) {
        const auto& list = manager.channelList(d);
        for (size_t s = 0; s < list.size(); ++s) {
            if (list[s].empty()) continue;
            const DeviceStr_& slot = manager.thread(d).Slot(int(s));
            PublishedChannel c;
            c.name = slot.channelName;
            c.logDirectory = slot.logDirectory;
            c.device = manager.deviceKey(d);
            c.slave = slot.slaveId;
            c.function = slot.functionCode;
            c.offset = int(slot.offset);
            // Coils and discrete inputs are bits whatever type the slot keeps.
            c.type =
                slot.functionCode == 1 || slot.functionCode == 2 ? "BIT" : typeName(slot.ioType);
            c.unit = slot.title;
            out.push_back(std::move(c));
        }
    }
    return out;
}

std::unique_ptr<Publisher> Publisher::Start(const PublishSettings& settings,
                                            std::vector<PublishedChannel> channels,
                                            const std::string& statePath,
                                            std::function<void(const std::string&)> report,
                                            std::string& why, std::unique_ptr<MqttClient> client,
                                            std::function<void(const PublishHealth&)> health) {
    std::string password;
    if (!settings.passwordFile.empty()) {
        std::string warning;
        if (!ReadPasswordFile(settings.passwordFile, password, why, warning)) return nullptr;
        if (!warning.empty() && report) report("Warning: " + warning);
    }
    std::unique_ptr<Publisher> p(new Publisher);
    p->client_ = client ? std::move(client) : MakeMqttClient();
    p->health_ = std::move(health);
    p->engine_ = std::make_unique<PublishEngine>(settings, std::move(password), std::move(channels),
                                                 *p->client_, statePath, std::move(report));
    p->thread_ = std::thread([raw = p.get()] { raw->run(); });
    return p;
}

Publisher::~Publisher() {
    stop(0);
}

void Publisher::run() {
    for (;;) {
        const int64_t now = steadyMs();
        engine_->step(now);
        PublishStatus status = engine_->status();
        tellHealth(PublishHealthOf(status), now);
        {
            std::lock_guard<std::mutex> lock(statusMutex_);
            status_ = std::move(status);
        }
        // At a stop, nothing more to send, or no broker to send it to, ends it at once.
        if (stopping_.load() &&
            (now >= drainUntilMs_.load() || engine_->drained() || !engine_->reachable()))
            break;
        // Acknowledgements come one by one, and a pass over every channel's files for each
        // would cost far more than the records: the network is served until the next pass is
        // due, which a backlog brings forward once half the window is free.
        const int64_t due = now + kLoopMs;
        for (int64_t left = kLoopMs; left > 0; left = due - steadyMs()) {
            client_->loop(int(left));
            if (stopping_.load()) break;
            if (!engine_->caughtUp() && engine_->status().inFlight < PublishEngine::kWindow / 2)
                break;
        }
    }
    engine_->finish();
    std::lock_guard<std::mutex> lock(statusMutex_);
    status_ = engine_->status();
}

void Publisher::tellHealth(const PublishHealth& h, int64_t nowMs) {
    if (!health_ || h == told_) return;
    // Only the size of a backlog changed: once a second is enough for a reader.
    if (told_ && h.state == told_->state && h.problem == told_->problem && nowMs - toldAtMs_ < 1000)
        return;
    told_ = h;
    toldAtMs_ = nowMs;
    health_(h);
}

void Publisher::stop(double drainSeconds) {
    if (!thread_.joinable()) return;
    drainUntilMs_.store(steadyMs() + int64_t(drainSeconds * 1000));
    stopping_.store(true);
    thread_.join();
}

PublishStatus Publisher::status() {
    std::lock_guard<std::mutex> lock(statusMutex_);
    return status_;
}

}  // namespace tessarin
