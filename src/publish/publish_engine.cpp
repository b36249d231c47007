#include "publish/publish_engine.h"

#include <algorithm>

#include "publish/publish_payload.h"

namespace tessarin {

namespace {

// A connect the broker has not answered in this time is given up and tried again.
constexpr int64_t kConnectWaitMs = 15000;
constexpr int64_t kSaveEveryMs = 1000;
// Records one channel sends per turn, so one channel's backlog does not hold up the others.
constexpr size_t kPerTurn = 200;
// The writer appends about once a second: files read to their end are looked at again only
// after this; a newer data-log file and the error log, which is written rarely, only after a
// second.
constexpr int64_t kFollowEveryMs = 250;
constexpr int64_t kLookAroundEveryMs = 1000;

}  // namespace

PublishEngine::PublishEngine(PublishSettings settings, std::string password,
                             std::vector<PublishedChannel> channels, MqttClient& client,
                             std::string statePath, std::function<void(const std::string&)> report,
                             std::function<double()> unit)
    : settings_(std::move(settings)),
      password_(std::move(password)),
      client_(client),
      statePath_(std::move(statePath)),
      report_(std::move(report)),
      backoff_(std::move(unit)) {
    client_.setEvents(this);
    statusTopic_ = settings_.topicPrefix + "/status";
    saved_ = ReadPublishState(statePath_);
    channels_.reserve(channels.size());
    for (PublishedChannel& info : channels) {
        Channel& c = channels_.emplace_back();
        c.info = std::move(info);
        c.data = std::make_unique<DataLogFollower>(c.info);
        c.errors = std::make_unique<ErrorLogFollower>(c.info);
        c.dataTopic = settings_.topicPrefix + "/data/" + TopicLevel(c.info.name);
        c.errorTopic = settings_.topicPrefix + "/errors/" + TopicLevel(c.info.name);
        const auto it = saved_.find(c.info.name);
        if (it != saved_.end()) {
            c.cursor = it->second;
        } else {
            // A channel never published starts with its newest file, so the records logged
            // before the publisher came up are not lost, and older files are not sent again.
            c.cursor.data = DataLogFollower::EndOfLogs(c.info);
            c.cursor.data.offset = 0;
            c.cursor.errorOffset = ErrorLogFollower::EndOfLog(c.info);
            dirty_ = true;
        }
    }
    rewind();
}

PublishEngine::~PublishEngine() {
    client_.setEvents(nullptr);
}

void PublishEngine::say(const std::string& text) {
    if (text == lastSaid_) return;
    lastSaid_ = text;
    if (report_) report_(text);
}

void PublishEngine::rewind() {
    byId_.clear();
    inFlight_ = 0;
    for (Channel& c : channels_) {
        c.sent.clear();
        c.data->seek(c.cursor.data);
        c.errors->seek(c.cursor.errorOffset);
        c.atEnd = false;
        c.errorsAtEnd = false;
    }
}

void PublishEngine::attempt(int64_t nowMs) {
    MqttConnectOptions o;
    o.host = settings_.host;
    o.port = settings_.port;
    o.clientId = settings_.clientId;
    o.username = settings_.username;
    o.password = password_;
    o.tls = settings_.tls;
    o.caFile = settings_.caFile;
    o.certFile = settings_.certFile;
    o.keyFile = settings_.keyFile;
    o.willTopic = statusTopic_;
    o.willPayload = "offline";
    std::string why;
    connectStarted_ = nowMs;
    if (client_.connect(o, why)) {
        connecting_ = true;
        return;
    }
    failed(why, nowMs, false);
}

void PublishEngine::failed(const std::string& reason, int64_t nowMs, bool refused) {
    connecting_ = false;
    problem_ = reason;
    say("Publishing to " + settings_.broker + " failed: " + reason + "; trying again");
    nextAttempt_ =
        nowMs + backoff_.failedMs(refused ? ReconnectOutcome::kRefused : ReconnectOutcome::kFailed);
}

void PublishEngine::connected(const std::string& reason) {
    if (!reason.empty()) {
        client_.disconnect();
        failed("the broker refused: " + reason, now_, false);
        return;
    }
    connecting_ = false;
    connected_ = true;
    problem_.clear();
    say("Publishing to " + settings_.broker + ": connected");
    backoff_.startMs();  // the next loss starts from the shortest delay
    int id = 0;
    client_.publish(statusTopic_, "online", 1, true, id);
    // Everything the files hold now waited for this connection.
    for (Channel& c : channels_) c.liveFrom = DataLogFollower::EndOfLogs(c.info);
    rewind();
}

void PublishEngine::disconnected(const std::string& reason) {
    const bool was = connected_ && !finishing_;
    const bool attempt = connecting_ && !connected_ && !finishing_;
    connected_ = false;
    connecting_ = false;
    rewind();  // what was not acknowledged is sent again from the files
    // Ended before the broker answered (a TLS handshake that failed): the attempt failed.
    if (attempt) {
        failed(reason, now_, false);
        return;
    }
    if (!was) return;
    problem_ = reason;
    say("Publishing to " + settings_.broker + ": connection lost (" + reason + "); trying again");
    nextAttempt_ = now_ + backoff_.startMs();
}

void PublishEngine::published(int messageId) {
    const auto it = byId_.find(messageId);
    if (it == byId_.end()) return;  // the status message, or one from before a rewind
    Channel& c = channels_[it->second];
    byId_.erase(it);
    for (Sent& s : c.sent)
        if (s.id == messageId) s.acknowledged = true;
    // The cursor moves past acknowledged messages only as far as all before them are.
    while (!c.sent.empty() && c.sent.front().acknowledged) {
        const Sent& s = c.sent.front();
        if (s.error) {
            c.cursor.errorOffset = s.errorEnd;
        } else {
            c.cursor.data = s.end;
            c.cursor.record = s.record;
        }
        c.sent.pop_front();
        --inFlight_;
        ++published_;
        dirty_ = true;
    }
}

void PublishEngine::fill() {
    const size_t n = channels_.size();
    const bool lookAround = now_ - lastLookAround_ >= kLookAroundEveryMs;
    if (lookAround) lastLookAround_ = now_;
    // A message the client refused was read from its file all the same: nothing after it may
    // go out, or its acknowledgement would move the cursor past the one never sent.
    bool refused = false;
    size_t k = 0;
    for (; k < n && inFlight_ < kWindow && connected_ && !refused; ++k) {
        Channel& c = channels_[(turn_ + k) % n];
        const size_t room = std::min(kPerTurn, kWindow - inFlight_);
        const bool readErrors = !c.errorsAtEnd || lookAround;
        const size_t errors =
            !readErrors
                ? 0
                : c.errors->read(room, [&](double time, std::string_view text, int64_t end) {
                      if (refused) return;
                      FormatError(payload_, settings_.format, c.info, time, text);
                      int id = 0;
                      if (!client_.publish(c.errorTopic, payload_, settings_.qos, settings_.retain,
                                           id)) {
                          refused = true;
                          return;
                      }
                      c.sent.push_back({id, true, false, {}, 0, end});
                      byId_[id] = size_t(&c - channels_.data());
                      ++inFlight_;
                  });
        if (!connected_) return;
        if (readErrors) c.errorsAtEnd = errors < room;
        const size_t dataRoom = room - std::min(room, errors);
        // A backlog moves on to the next file at once; a follower at the end of its file
        // looks for one now and then.
        const size_t records = c.data->read(
            dataRoom, !c.atEnd || lookAround,
            [&](const PublishedRecord& r0, const LogPosition& end) {
                if (refused) return;
                PublishedRecord r = r0;
                r.historical = end <= c.liveFrom;
                FormatRecord(payload_, settings_.format, c.info, r);
                int id = 0;
                if (!client_.publish(c.dataTopic, payload_, settings_.qos, settings_.retain, id)) {
                    refused = true;
                    return;
                }
                c.sent.push_back({id, false, false, end, r.number, 0});
                byId_[id] = size_t(&c - channels_.data());
                ++inFlight_;
            });
        // Fewer than there was room for: the files were read to their end.
        c.atEnd = errors < room && records < dataRoom;
    }
    if (refused) {
        // Sent again from the cursors, so in order; the broker may see some twice.
        rewind();
        return;
    }
    // The channels the window left out this time are not known to be at their end.
    for (; k < n; ++k) channels_[(turn_ + k) % n].atEnd = false;
    turn_ = n ? (turn_ + 1) % n : 0;
}

void PublishEngine::saveState(bool force, int64_t nowMs) {
    if (!dirty_ || (!force && nowMs - lastSave_ < kSaveEveryMs)) return;
    for (const Channel& c : channels_) saved_[c.info.name] = c.cursor;
    if (WritePublishState(statePath_, saved_)) {
        dirty_ = false;
        lastSave_ = nowMs;
    } else {
        say("The publishing state " + statePath_ + " cannot be written");
    }
}

void PublishEngine::step(int64_t nowMs) {
    now_ = nowMs;
    if (!connected_ && !connecting_ && nowMs >= nextAttempt_) attempt(nowMs);
    if (connecting_ && nowMs - connectStarted_ > kConnectWaitMs) {
        client_.disconnect();
        failed("the broker did not answer", nowMs, false);
    }
    if (connected_ && (!caughtUp() || nowMs - lastFill_ >= kFollowEveryMs)) {
        lastFill_ = nowMs;
        fill();
    }
    const bool ahead = connected_ && !caughtUp();
    aheadForMs_ = ahead ? nowMs - caughtUpAt_ : 0;
    if (!ahead) {
        caughtUpAt_ = nowMs;
        unread_ = 0;
    } else if (nowMs - lastCount_ >= kLookAroundEveryMs) {
        // How far behind the files are is counted only while they are, once a second.
        lastCount_ = nowMs;
        unread_ = 0;
        for (const Channel& c : channels_) unread_ += c.data->recordsAhead();
    }
    saveState(false, nowMs);
}

bool PublishEngine::drained() {
    if (!connected_) return false;
    // What the stop wrote last may have come after the last look at the files.
    if (lastFill_ != now_) {
        lastFill_ = now_;
        fill();
    }
    return std::all_of(channels_.begin(), channels_.end(),
                       [](const Channel& c) { return c.sent.empty() && c.atEnd; });
}

bool PublishEngine::caughtUp() const {
    return std::all_of(channels_.begin(), channels_.end(),
                       [](const Channel& c) { return c.atEnd; });
}

void PublishEngine::finish() {
    finishing_ = true;
    if (connected_) {
        int id = 0;
        client_.publish(statusTopic_, "offline", 1, true, id);
        client_.loop(0);
    }
    saveState(true, now_);
    client_.disconnect();
    connected_ = false;
}

PublishStatus PublishEngine::status() const {
    return {connected_, problem_, inFlight_, published_, unread_, aheadForMs_};
}

}  // namespace tessarin
