// The publisher's logic on a fake client over real data-log files in a temporary folder.
#include "publish/publish_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "publish/fake_mqtt_client.h"
#include "publish/publish_health.h"
#include "support/support.h"

namespace tessarin {
namespace {

namespace fs = std::filesystem;

class PublishEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings.enabled = true;
        settings.broker = "mqtt://127.0.0.1:1883";
        settings.host = "127.0.0.1";
        settings.topicPrefix = "site/line1";
        channel.name = "Flow";
        channel.logDirectory = tmp.str() + "/Log";
        channel.device = "127.000.000.001:00502";
        channel.type = "S16";
    }

    std::string file(int folder, int n) const {
        return channel.logDirectory + "/Flow_" + std::to_string(folder) + "/Flow_" +
               std::to_string(n) + ".txt";
    }
    // Appends records first..last ("n;45000.5;n.5") to a data-log file, its header first.
    void append(int folder, int n, int first, int last) {
        fs::create_directories(fs::path(file(folder, n)).parent_path());
        const bool fresh = !fs::exists(file(folder, n));
        std::ofstream out(file(folder, n), std::ios::binary | std::ios::app);
        if (fresh) out << "Flow\r\nFlow title\r\n2\r\n";
        for (int r = first; r <= last; ++r) out << r << ";45000.5000000000;" << r << ".5\r\n";
    }
    std::unique_ptr<PublishEngine> engine() {
        return std::make_unique<PublishEngine>(
            settings, "", std::vector<PublishedChannel>{channel}, client, statePath,
            [this](const std::string& text) { said.push_back(text); }, [] { return 0.5; });
    }
    // Acknowledges every data message sent so far that is not acknowledged yet.
    void ackAll(PublishEngine& e) {
        for (; acked_ < client.sent.size(); ++acked_) e.published(client.sent[acked_].id);
    }
    // "record":N and "historical" of each data message.
    static std::vector<std::pair<int, bool>> records(const std::vector<test::FakeMessage>& ms) {
        std::vector<std::pair<int, bool>> out;
        for (const auto& m : ms) {
            const size_t at = m.payload.find("\"record\":");
            out.push_back({std::atoi(m.payload.c_str() + at + 9),
                           m.payload.find("\"historical\":true") != std::string::npos});
        }
        return out;
    }

    test::TempDir tmp;
    test::FakeMqttClient client;
    PublishSettings settings;
    PublishedChannel channel;
    std::string statePath = tmp.str() + "/publish.state";
    std::vector<std::string> said;
    size_t acked_ = 0;
};

using Recs = std::vector<std::pair<int, bool>>;

TEST_F(PublishEngineTest, TheCursorMovesOnlyPastAcknowledgedRecordsInTheirOrder) {
    append(1, 1, 0, 2);
    auto e = engine();
    e->step(0);
    e->connected("");
    e->step(10);
    const auto data = client.on("/data/Flow");
    ASSERT_EQ(records(data), (Recs{{0, true}, {1, true}, {2, true}}));
    EXPECT_EQ(client.on("/status")[0].payload, "online");
    EXPECT_TRUE(client.on("/status")[0].retain);
    // The second acknowledged before the first: nothing is past an unacknowledged record.
    e->published(data[1].id);
    e->step(2000);
    EXPECT_EQ(ReadPublishState(statePath)["Flow"].record, -1);
    e->published(data[0].id);
    e->step(4000);
    EXPECT_EQ(ReadPublishState(statePath)["Flow"].record, 1);
    EXPECT_FALSE(e->drained());
    e->published(data[2].id);
    e->step(6000);
    EXPECT_EQ(ReadPublishState(statePath)["Flow"].record, 2);
    EXPECT_TRUE(e->drained());
}

// A client may refuse a message while it stays connected (its buffer full): the record must
// still reach the broker, and none after it may pass it.
TEST_F(PublishEngineTest, AMessageTheClientRefusesIsSentAgainBeforeAnyAfterIt) {
    append(1, 1, 0, 4);
    auto e = engine();
    e->step(0);
    e->connected("");
    client.sent.clear();
    client.refusePublishes = 1;
    e->step(10);
    for (int t = 20; t < 3000; t += 100) {
        ackAll(*e);
        e->step(t);
    }
    const Recs sent = records(client.on("/data/"));
    ASSERT_FALSE(sent.empty());
    // Whatever went before the refusal again, in order, from record 0 to 4.
    Recs last(sent.end() - std::min<ptrdiff_t>(ptrdiff_t(sent.size()), 5), sent.end());
    EXPECT_EQ(last, (Recs{{0, true}, {1, true}, {2, true}, {3, true}, {4, true}}));
    EXPECT_EQ(ReadPublishState(statePath)["Flow"].record, 4);
    EXPECT_TRUE(e->drained());
}

TEST_F(PublishEngineTest, ALostConnectionSendsAgainFromTheCursorMarkedHistoricalThenGoesLive) {
    append(1, 1, 0, 1);
    auto e = engine();
    e->step(0);
    e->connected("");
    e->step(10);
    e->published(client.on("/data/")[0].id);  // record 0 only
    append(1, 1, 2, 2);
    e->step(300);
    EXPECT_EQ(records(client.on("/data/")), (Recs{{0, true}, {1, true}, {2, false}}));
    e->disconnected("connection lost");
    append(1, 1, 3, 4);  // while the broker is away
    client.sent.clear();
    e->step(100);  // not before the backoff delay
    EXPECT_EQ(client.connects, 1);
    e->step(5000);
    EXPECT_EQ(client.connects, 2);
    e->connected("");
    e->step(5010);
    append(1, 1, 5, 5);
    e->step(5300);
    EXPECT_EQ(records(client.on("/data/")),
              (Recs{{1, true}, {2, true}, {3, true}, {4, true}, {5, false}}));
    ASSERT_EQ(said.size(), 3u);
    EXPECT_NE(said[1].find("connection lost"), std::string::npos);
}

TEST_F(PublishEngineTest, ARestartResumesFromTheSavedCursorAcrossFilesAndFolders) {
    append(1, 1, 0, 3);
    {
        auto e = engine();
        e->step(0);
        e->connected("");
        e->step(10);
        e->published(client.on("/data/")[0].id);
        e->published(client.on("/data/")[1].id);
        e->finish();
    }
    EXPECT_EQ(client.on("/status").back().payload, "offline");
    append(1, 2, 4, 5);
    append(2, 1, 0, 1);  // a new folder numbers its records from the start
    client.sent.clear();
    auto e = engine();
    e->step(0);
    e->connected("");
    for (int k = 1; k < 5; ++k) e->step(10 * k);
    const auto data = client.on("/data/");
    EXPECT_EQ(records(data),
              (Recs{{2, true}, {3, true}, {4, true}, {5, true}, {0, true}, {1, true}}));
    ackAll(*e);
    e->step(3000);
    const PublishCursor c = ReadPublishState(statePath)["Flow"];
    EXPECT_EQ(c.data.folder, 2);
    EXPECT_EQ(c.data.file, 1);
    EXPECT_EQ(c.data.offset, int64_t(fs::file_size(file(2, 1))));
}

TEST_F(PublishEngineTest, APartLineIsSentOnlyOnceItIsWhole) {
    append(1, 1, 0, 0);
    {
        std::ofstream out(file(1, 1), std::ios::binary | std::ios::app);
        out << "1;45000.5000000000;1";
    }
    auto e = engine();
    e->connected("");
    e->step(0);
    EXPECT_EQ(records(client.on("/data/")), (Recs{{0, true}}));
    {
        std::ofstream out(file(1, 1), std::ios::binary | std::ios::app);
        out << "7\r\n";
    }
    e->step(300);
    const auto data = client.on("/data/");
    ASSERT_EQ(data.size(), 2u);
    EXPECT_NE(data[1].payload.find("\"value\":17,\"text\":\"17\""), std::string::npos);
}

TEST_F(PublishEngineTest, TheWindowBoundsWhatIsInFlightHoweverLongTheBacklog) {
    append(1, 1, 0, 2999);
    auto e = engine();
    e->connected("");
    for (int k = 0; k < 20; ++k) e->step(k);
    EXPECT_EQ(client.on("/data/").size(), PublishEngine::kWindow);
    ackAll(*e);
    for (int k = 0; k < 20; ++k) e->step(100 + k);
    EXPECT_EQ(client.on("/data/").size(), 2 * PublishEngine::kWindow);
    EXPECT_EQ(e->status().inFlight, PublishEngine::kWindow);
}

// Live, the writer appends about once a second: a pass that reads what came up to the end is
// caught up (so the thread waits instead of passing over every file again at once), the files
// are looked at a few times a second, and a newer file is found within a second.
TEST_F(PublishEngineTest, KeepingUpWithLiveRecordsIsCaughtUpAndLooksAtTheFilesAtItsPace) {
    append(1, 1, 0, 0);
    auto e = engine();
    e->connected("");
    e->step(0);
    const struct {
        int64_t at;
        int file, first, last;  // records appended before the pass; file 0: none
        size_t sentThen;
    } passes[] = {
        {1000, 1, 1, 3, 4},                      // read to the end
        {1100, 1, 4, 4, 4},                      // too soon after the last look
        {1250, 0, 0, 0, 5}, {1500, 2, 1, 2, 5},  // a newer file, not looked for yet
        {2000, 0, 0, 0, 7},                      // looked for a second after the last time
        {2250, 2, 3, 3, 8},
    };
    for (const auto& p : passes) {
        SCOPED_TRACE(p.at);
        if (p.file > 0) append(1, p.file, p.first, p.last);
        e->step(p.at);
        EXPECT_EQ(client.on("/data/").size(), p.sentThen);
        EXPECT_TRUE(e->caughtUp());
        ackAll(*e);
    }
}

// A clean stop asks whether everything was sent right after the channels' last records were
// written, between two looks at the files.
TEST_F(PublishEngineTest, DrainedOnlyOnceTheRecordsWrittenJustBeforeAreAcknowledged) {
    append(1, 1, 0, 1);
    auto e = engine();
    e->connected("");
    e->step(0);
    ackAll(*e);
    append(1, 1, 2, 2);
    e->step(100);
    EXPECT_FALSE(e->drained());
    EXPECT_EQ(records(client.on("/data/")), (Recs{{0, true}, {1, true}, {2, false}}));
    ackAll(*e);
    EXPECT_TRUE(e->drained());
}

TEST_F(PublishEngineTest, ABacklogShowsAsBehindByAboutTheRecordsLeftUntilItIsSent) {
    append(1, 1, 0, 2999);
    append(1, 2, 0, 999);  // every file left counts
    ASSERT_TRUE(WritePublishState(statePath, {{"Flow", {{1, 1, 0}, -1, 0}}}));
    auto e = engine();
    e->connected("");
    for (int64_t t = 0; t <= kShownBehindAfterMs; t += 500) e->step(t);
    const PublishHealth h = PublishHealthOf(e->status());
    EXPECT_EQ(h.state, PublishHealth::State::behind);
    EXPECT_EQ(e->status().inFlight, PublishEngine::kWindow);
    EXPECT_NEAR(double(h.behind), 4000.0, 200.0);  // estimated from the bytes left
    int64_t t = 4000;
    for (; t < 100000 && client.on("/data/").size() < 4000; t += 100) {
        ackAll(*e);
        e->step(t);
    }
    ackAll(*e);
    e->step(t + 300);
    EXPECT_EQ(PublishHealthText(PublishHealthOf(e->status())), "Publishing: connected");
}

TEST_F(PublishEngineTest, ErrorLinesGoToTheErrorTopic) {
    fs::create_directories(channel.logDirectory);
    test::writeFile(channel.logDirectory + "/Flow_error.txt",
                    "21/12/2026 10:00:00.123 Flow : TIME OUT\r\n");
    // A channel never published starts at the end of its error log.
    auto e = engine();
    e->connected("");
    e->step(0);
    EXPECT_TRUE(client.on("/errors/").empty());
    {
        std::ofstream out(channel.logDirectory + "/Flow_error.txt", std::ios::app);
        out << "21/12/2026 10:00:01.500 Flow : CRC ERROR\r\n";
    }
    e->step(1000);  // the error log, written rarely, is looked at once a second
    const auto errors = client.on("site/line1/errors/Flow");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].payload.find("\"text\":\"Flow : CRC ERROR\""), std::string::npos);
    EXPECT_NE(errors[0].payload.find(":01.500Z\""), std::string::npos);
}

// The broker's no comes as its answer to the connect, or as the connection ending before any
// answer (a TLS handshake that fails): either is one failed attempt, said once, tried again.
TEST_F(PublishEngineTest, ARefusalIsSaidOnceWithItsReasonAndTriedAgain) {
    const struct {
        bool answered;
        const char* reason;
    } cases[] = {
        {true, "Connection Refused: not authorised."},
        {false, "TLS: the broker's certificate is not for the host 127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        said.clear();
        client.connects = 0;
        auto e = engine();
        const auto refuse = [&] {
            if (c.answered) {
                e->connected(c.reason);
            } else {
                e->disconnected(c.reason);
            }
        };
        e->step(0);
        refuse();
        for (int k = 1, answered = 1; k <= 40 && client.connects <= 3; ++k) {
            e->step(k * 1000);
            if (client.connects > answered) {
                answered = client.connects;
                refuse();
            }
        }
        EXPECT_GT(client.connects, 3);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(
            said[0].find(std::string("failed: ") + (c.answered ? "the broker refused: " : "") +
                         c.reason + "; trying again"),
            std::string::npos)
            << said[0];
        EXPECT_EQ(PublishHealthText(PublishHealthOf(e->status())).find("Publishing failing: "), 0u);
        EXPECT_EQ(client.last.willTopic, "site/line1/status");
        EXPECT_EQ(client.last.willPayload, "offline");
    }
}

}  // namespace
}  // namespace tessarin
