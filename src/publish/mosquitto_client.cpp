#include <mosquitto.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "publish/mqtt_client.h"

namespace tessarin {

namespace {

constexpr unsigned kLibraryInflight = 1000;

std::string errorText(int rc) {
    if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
    return mosquitto_strerror(rc);
}

class MosquittoClient final : public MqttClient {
public:
    MosquittoClient() {
        static std::once_flag initialised;
        std::call_once(initialised, [] { mosquitto_lib_init(); });
    }
    ~MosquittoClient() override { destroy(); }

    void setEvents(MqttClientEvents* events) override { events_ = events; }

    bool connect(const MqttConnectOptions& o, std::string& why) override {
        // A fresh handle per attempt: settings (TLS, credentials, will) may have changed,
        // and a failed TLS set-up leaves nothing behind.
        destroy();
        mosq_ = mosquitto_new(o.clientId.c_str(), true, this);
        if (!mosq_) {
            why = "the MQTT client could not be made";
            return false;
        }
        mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        // The engine bounds what is in flight; the library's own limit of 20 would send each
        // message only as an earlier one is acknowledged, one segment at a time.
        mosquitto_max_inflight_messages_set(mosq_, kLibraryInflight);
        mosquitto_connect_callback_set(mosq_, &MosquittoClient::onConnect);
        mosquitto_disconnect_callback_set(mosq_, &MosquittoClient::onDisconnect);
        mosquitto_publish_callback_set(mosq_, &MosquittoClient::onPublish);
        mosquitto_log_callback_set(mosq_, &MosquittoClient::onLog);
        int rc = MOSQ_ERR_SUCCESS;
        if (!o.username.empty())
            rc = mosquitto_username_pw_set(mosq_, o.username.c_str(),
                                           o.password.empty() ? nullptr : o.password.c_str());
        if (rc == MOSQ_ERR_SUCCESS && !o.willTopic.empty())
            rc = mosquitto_will_set(mosq_, o.willTopic.c_str(), int(o.willPayload.size()),
                                    o.willPayload.data(), 1, true);
        if (rc == MOSQ_ERR_SUCCESS && o.tls) {
            auto orNull = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
            if (o.caFile.empty()) mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
            rc = mosquitto_tls_set(mosq_, orNull(o.caFile),
                                   o.caFile.empty() ? "/etc/ssl/certs" : nullptr,
                                   orNull(o.certFile), orNull(o.keyFile), nullptr);
            // The library's defaults, stated: the broker proves itself by its certificate
            // chain and by the host name it was asked for.
            if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_opts_set(mosq_, 1, nullptr, nullptr);
            if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_insecure_set(mosq_, false);
            if (rc != MOSQ_ERR_SUCCESS) {
                why = "TLS set-up failed (" + errorText(rc) + "; CaFile, CertFile, KeyFile)";
                return false;
            }
        }
        host_ = o.host;
        caFile_ = o.caFile;
        tlsLog_.clear();
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_connect(mosq_, o.host.c_str(), o.port, o.keepAliveSeconds);
        if (rc != MOSQ_ERR_SUCCESS) {
            why = failureText(rc);
            return false;
        }
        return true;
    }

    bool publish(const std::string& topic, std::string_view payload, int qos, bool retain,
                 int& messageId) override {
        if (!mosq_) return false;
        cork(true);
        return mosquitto_publish(mosq_, &messageId, topic.c_str(), int(payload.size()),
                                 payload.data(), qos, retain) == MOSQ_ERR_SUCCESS;
    }

    void disconnect() override {
        if (mosq_) {
            cork(false);
            mosquitto_disconnect(mosq_);
            // Whatever the disconnect queued goes out now; from inside an event the library
            // holds its own lock, and the loop that delivered the event sends it.
            if (!inEvent_) mosquitto_loop(mosq_, 0, 1);
        }
    }

    void loop(int timeoutMs) override {
        if (inEvent_) return;
        if (!mosq_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            return;
        }
        cork(false);
        const int rc = mosquitto_loop(mosq_, timeoutMs, 1);
        if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_TLS) {
            // Nothing to serve until the owner connects again; never spin.
            if (rc != MOSQ_ERR_NO_CONN && !lostTold_ && events_)
                events_->disconnected(failureText(rc));
            lostTold_ = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        }
    }

private:
    // Messages published between two loops leave in as few segments as the socket allows:
    // each segment of its own costs the sender a wake-up of the broker.
    void cork(bool on) {
        if (on == corked_) return;
        const int fd = mosquitto_socket(mosq_);
        if (fd < 0) return;
        const int value = on ? 1 : 0;
        if (::setsockopt(fd, IPPROTO_TCP, TCP_CORK, &value, sizeof value) == 0) corked_ = on;
    }

    // The library names a TLS failure only in its log: the broker's certificate then gets a
    // reason a person can act on.
    std::string failureText(int rc) const {
        if (rc != MOSQ_ERR_TLS) return errorText(rc);
        const std::string trusted = caFile_.empty() ? "the system's CAs" : "the CaFile " + caFile_;
        if (tlsLog_.find("host name verification failed") != std::string::npos)
            return "TLS: the broker's certificate is not for the host " + host_;
        if (tlsLog_.find("certificate verify failed") != std::string::npos)
            return "TLS: the broker's certificate is not signed by " + trusted +
                   ", or not valid now";
        // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed"
        const size_t last = tlsLog_.rfind("::");
        if (last == std::string::npos) return "TLS: " + errorText(rc);
        return "TLS: " + tlsLog_.substr(last + 2, tlsLog_.find('\n', last) - last - 2);
    }

    void destroy() {
        if (mosq_) mosquitto_destroy(mosq_);
        mosq_ = nullptr;
        lostTold_ = false;
    }

    // The library calls back with its callback lock held: a loop from inside one would wait
    // for that lock forever.
    struct InEvent {
        explicit InEvent(MosquittoClient* c) : c_(c) { c_->inEvent_ = true; }
        ~InEvent() { c_->inEvent_ = false; }
        MosquittoClient* c_;
    };

    static void onConnect(struct mosquitto*, void* self, int rc) {
        auto* c = static_cast<MosquittoClient*>(self);
        if (!c->events_) return;
        InEvent in(c);
        // The library formats every line it logs for a callback, each message's too: the
        // log is wanted only until the broker has answered.
        mosquitto_log_callback_set(c->mosq_, nullptr);
        if (rc == 0) {
            c->lostTold_ = false;
            c->events_->connected({});
        } else {
            c->lostTold_ = true;  // the broker closes a refused connection: one event says so
            c->events_->connected(mosquitto_connack_string(rc));
        }
    }
    static void onDisconnect(struct mosquitto*, void* self, int rc) {
        auto* c = static_cast<MosquittoClient*>(self);
        if (c->lostTold_ || !c->events_) return;
        InEvent in(c);
        c->lostTold_ = true;
        c->events_->disconnected(rc == 0 ? "disconnected" : errorText(rc));
    }
    static void onLog(struct mosquitto*, void* self, int level, const char* text) {
        if (level != MOSQ_LOG_ERR || !text) return;
        auto* c = static_cast<MosquittoClient*>(self);
        if (c->tlsLog_.size() < 4096) c->tlsLog_ += std::string(text) + "\n";
    }
    static void onPublish(struct mosquitto*, void* self, int mid) {
        auto* c = static_cast<MosquittoClient*>(self);
        if (!c->events_) return;
        InEvent in(c);
        c->events_->published(mid);
    }

    struct mosquitto* mosq_ = nullptr;
    MqttClientEvents* events_ = nullptr;
    bool lostTold_ = false;
    bool inEvent_ = false;
    bool corked_ = false;
    std::string host_, caFile_;
    std::string tlsLog_;  // the library's error lines since the connect began
};

}  // namespace

std::unique_ptr<MqttClient> MakeMosquittoClient() {
    return std::make_unique<MosquittoClient>();
}

}  // namespace tessarin
