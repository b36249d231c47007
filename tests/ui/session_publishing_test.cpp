// The desktop session publishes as publish.ini says: the publisher starts after the stored
// channels, and what it tells from its own thread reaches the message panel.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/ui/main_form.h"
#include "app/ui/status_panel.h"
#include "publish/mqtt_client.h"
#include "publish/publisher.h"
#include "ui/program_rig.h"

namespace tessarin {
namespace {

using namespace test;

// A broker that refuses every connection, or accepts once the test lets it; everything runs
// on the publisher's thread, the test only watches the counters.
class ScriptedClient final : public MqttClient {
public:
    // The two atomics are held by reference and must outlive the client. An empty refusal means
    // that attempts are taken up and completed once accept is set.
    ScriptedClient(std::atomic<int>& connects, std::atomic<bool>& accept, std::string refusal)
        : connects_(connects), accept_(accept), refusal_(std::move(refusal)) {}
    void setEvents(MqttClientEvents* events) override { events_ = events; }
    // True means an attempt is under way, not that it succeeded; success is told later from
    // loop(). With a refusal the attempt ends here, with its text as the reason.
    bool connect(const MqttConnectOptions&, std::string& why) override {
        ++connects_;
        why = refusal_;
        connecting_ = refusal_.empty();
        return connecting_;
    }
    bool publish(const std::string&, std::string_view, int, bool, int& id) override {
        id = ++lastId_;
        return true;
    }
    void disconnect() override { connecting_ = false; }
    // The sleep stands for waiting on the network and keeps the publisher's thread from spinning.
    void loop(int timeoutMs) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        if (connecting_ && accept_.load() && events_) {
            // Cleared before the event, so one attempt is reported as connected once.
            connecting_ = false;
            events_->connected("");
        }
        // Acknowledges in order what was published since the last round: with lastId_ 3 and acked_
        // 1 it reports 2, then 3. Messages published from inside the callback are taken up in the
        // same loop.
        for (; acked_ < lastId_ && events_;) events_->published(++acked_);
    }

private:
    std::atomic<int>& connects_;
    std::atomic<bool>& accept_;
    std::string refusal_;
    MqttClientEvents* events_ = nullptr;
    bool connecting_ = false;
    int lastId_ = 0, acked_ = 0;
};

class SessionPublishing : public ::testing::Test {
protected:
    // The ini is written before the session is created, as the session reads it while starting.
    // False means create() failed.
    bool start(const std::string& ini, const std::string& refusal = {}) {
        writeFile(rig.home() + "publish.ini", ini);
        // The rig's session, with this test's client.
        SessionOptions config;
        config.home = QString::fromStdString(rig.home());
        config.prompts = &rig.prompts;
        // Called when the session needs a client. The refusal is copied into the lambda, because
        // the parameter is gone by the time of a later call.
        config.mqttClient = [this, refusal] {
            ++made;
            return std::make_unique<ScriptedClient>(connects, accept, refusal);
        };
        session = std::make_unique<TessarinSession>(config);
        QString why;
        if (!session->create(why)) return false;
        session->show();
        return true;
    }
    QString panel() { return session->mainForm()->statusPanel(1)->text(); }
    bool panelSays(const QString& part) {
        // Messages come from the publisher's thread, so the text is waited for, up to ten seconds,
        // and not read once.
        return ProgramRig::waitUntil([&] { return panel().contains(part); }, 10'000);
    }
    // The status bar's publishing panel, shown with exactly `text`.
    bool publishingShows(const QString& text) {
        StatusPanel* p = session->mainForm()->publishingPanel();
        return ProgramRig::waitUntil([&] { return p->isVisible() && p->text() == text; }, 10'000);
    }

    ProgramRig rig;
    std::atomic<int> made{0}, connects{0};
    std::atomic<bool> accept{false};
    // Declared last and so destroyed first, while the counters and the rig that its client and
    // prompts refer to still exist.
    std::unique_ptr<TessarinSession> session;
};

TEST_F(SessionPublishing, ARefusingBrokerIsToldInTheMessagePanelAndTheWindowGoesOn) {
    ASSERT_TRUE(start("Enabled=1\r\nBroker=mqtt://127.0.0.1:1\r\n", "connection refused"));
    ASSERT_NE(session->publisher(), nullptr);
    ASSERT_TRUE(panelSays("Publishing to mqtt://127.0.0.1:1 failed: connection refused"))
        << panel().toStdString();
    EXPECT_TRUE(publishingShows("Publishing failing: connection refused"))
        << session->mainForm()->publishingPanel()->text().toStdString();
    // Further attempts reuse the same client, so one is made however often connect() is called;
    // that number depends on timing and is only checked from below.
    EXPECT_EQ(made.load(), 1);
    EXPECT_GE(connects.load(), 1);
    session->end();
    EXPECT_EQ(session->publisher(), nullptr);
}

TEST_F(SessionPublishing, APasswordFileOthersMayReadIsWarnedAboutAndTheConnectionIsTold) {
    const std::string pw = rig.home() + "password";
    writeFile(pw, "secret\n");
    // Set explicitly, since the mode of a newly written file depends on the umask.
    ASSERT_EQ(::chmod(pw.c_str(), 0644), 0);
    ASSERT_TRUE(start("Enabled=1\r\nBroker=mqtt://127.0.0.1:1\r\nPasswordFile=" + pw + "\r\n"));
    ASSERT_TRUE(panelSays("can be read by its group or by others")) << panel().toStdString();
    // The warning may name the file but must not show its content.
    EXPECT_FALSE(panel().contains("secret"));
    EXPECT_GE(connects.load(), 1);
    // With accept still false the attempt cannot complete, so this state holds until the next line
    // ends it.
    EXPECT_TRUE(publishingShows("Publishing: connecting"));
    accept = true;
    ASSERT_TRUE(panelSays("Publishing to mqtt://127.0.0.1:1: connected")) << panel().toStdString();
    EXPECT_TRUE(publishingShows("Publishing: connected"))
        << session->mainForm()->publishingPanel()->text().toStdString();
}

TEST_F(SessionPublishing, OffOrUnreadableSettingsStartNoPublisher) {
    const struct {
        const char* ini;
        const char* said;  // in the message panel; "" for nothing
    } cases[] = {
        {"Enabled=0\r\nBroker=mqtt://127.0.0.1:1\r\n", ""},
        {"Enabled=0\r\nQos=5\r\n", "publish.ini: Qos=5: not 0 or 1"},
        {"Enabled=1\r\n", "Broker= is empty"},
        {"Enabled=1\r\nBroker=mqtt://127.0.0.1:1\r\nPasswordFile=/no/such/file\r\n",
         "Publishing cannot start: the password file /no/such/file cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        ASSERT_TRUE(start(c.ini));
        // Holds for all four cases, including the last, where the settings can be read but the
        // password file cannot.
        EXPECT_EQ(session->publisher(), nullptr);
        EXPECT_FALSE(session->mainForm()->publishingPanel()->isVisible());
        if (*c.said) {
            EXPECT_TRUE(panelSays(c.said)) << panel().toStdString();
        } else {
            EXPECT_TRUE(panel().isEmpty()) << panel().toStdString();
        }
        // The next start() builds its session before the assignment would destroy the old one, so
        // the old one is ended here first.
        session.reset();
    }
}

}  // namespace
}  // namespace tessarin
