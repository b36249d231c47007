// The headless logger publishing to a real Mosquitto broker of the test's own (127.0.0.1, a
// free port), against the built-in simulated slave; the broker is stopped mid-run by its pid.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/demo_channels.h"
#include "channels/channel_manager.h"
#include "e2e/child_process.h"
#include "sim/sim_server.h"
#include "support/channel_fakes.h"
#include "support/headless_process.h"
#include "support/log_records.h"
#include "support/support.h"

namespace tessarin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Mosquitto on 127.0.0.1 with its state in a folder of the test, so a restart keeps the
// subscriber's session and what was queued for it.
class Broker {
public:
    Broker(const std::string& folder, int port) : folder_(folder), port_(port) {
        test::writeFile(folder + "/mosquitto.conf",
                        "listener " + std::to_string(port) + " 127.0.0.1\n"
                        "allow_anonymous true\npersistence true\npersistence_location " +
                            folder + "/\nautosave_interval 1\n");
    }
    bool start() {
        const std::string binary = fs::exists("/usr/sbin/mosquitto") ? "/usr/sbin/mosquitto"
                                                                      : test::findOnPath("mosquitto");
        if (binary.empty() ||
            !process_.start({binary, "-c", folder_ + "/mosquitto.conf"}, folder_ + "/broker.log"))
            return false;
        for (int k = 0; k < 200; ++k) {  // up to 10 s
            if (accepts(port_)) return true;
            if (!process_.running()) return false;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    void stop() { process_.stop(5000); }

private:
    std::string folder_;
    int port_;
    test::ChildProcess process_;
};

bool haveMosquitto() {
    return (fs::exists("/usr/sbin/mosquitto") || !test::findOnPath("mosquitto").empty()) &&
           !test::findOnPath("mosquitto_sub").empty() && !test::findOnPath("mosquitto_pub").empty();
}

struct Received {
    int record = -1;
    std::string text;
    bool historical = false;
};

std::string jsonField(const std::string& json, const std::string& key) {
    const std::string head = "\"" + key + "\":";
    size_t at = json.find(head);
    if (at == std::string::npos) return {};
    at += head.size();
    if (json[at] == '"') {
        const size_t end = json.find('"', at + 1);
        return json.substr(at + 1, end - at - 1);
    }
    return json.substr(at, json.find_first_of(",}", at) - at);
}

TEST(Publishing, EveryLoggedRecordArrivesInOrderAlsoAcrossABrokerOutage) {
    if (!haveMosquitto()) GTEST_SKIP() << "mosquitto and its clients are not installed";
    const std::string headless = test::headlessBinary();
    if (!fs::exists(headless)) GTEST_SKIP() << "tessarin-headless not built";
    test::TempDir tmp;
    const std::string home = tmp.str() + "/home";
    fs::create_directories(tmp.str() + "/broker");
    const int port = freePort();
    ASSERT_GT(port, 0);
    Broker broker(tmp.str() + "/broker", port);
    ASSERT_TRUE(broker.start()) << test::readFile(tmp.str() + "/broker/broker.log");

    // Two demo channels against a simulated slave of this test's own.
    SimConfig config;
    SimServer sim(config);
    ASSERT_TRUE(sim.start()) << sim.error();
    std::vector<std::string> names;
    {
        test::RecordingChannelViews views;
        test::ScriptedPrompts prompts;
        ChannelManager manager(ProgramPaths::under(home), views, prompts);
        manager.FormCreate();
        for (WizardFields f : DemoChannels(home + "/Log", '.')) {
            if (f.channelName != "Sine" && f.channelName != "Ramp") continue;
            f.node = "127.0.0.1:" + std::to_string(sim.boundPort());
            manager.wizard() = f;
            manager.AddChannelClick(true);
            names.push_back(f.channelName);
        }
    }
    ASSERT_EQ(names.size(), 2u);

    // A subscriber whose session the broker keeps across its restart.
    const std::string portText = std::to_string(port);
    test::ChildProcess sub;
    ASSERT_TRUE(sub.start({test::findOnPath("mosquitto_sub"), "-h", "127.0.0.1", "-p", portText,
                           "-t", "e2e/#", "-v", "-q", "1", "-c", "-i", "e2e-subscriber"},
                          tmp.str() + "/sub.err"));
    std::vector<std::string> lines;
    std::string line;
    bool probed = false;
    for (int k = 0; k < 50 && !probed; ++k) {
        test::runToEnd({test::findOnPath("mosquitto_pub"), "-h", "127.0.0.1", "-p", portText,
                        "-t", "e2e/probe", "-m", "probe", "-q", "1"},
                       5000);
        while (sub.readLine(line, 200)) probed = probed || line == "e2e/probe probe";
    }
    ASSERT_TRUE(probed) << test::readFile(tmp.str() + "/sub.err");

    test::writeFile(home + "/publish.ini", "Enabled=1\r\nBroker=mqtt://127.0.0.1:" + portText +
                                               "\r\nTopicPrefix=e2e\r\nClientId=e2e-logger\r\n");
    const std::string out = tmp.str() + "/out.txt";
    const pid_t logger = test::spawnWithOutput({headless, "--home", home}, out);
    ASSERT_GT(logger, 0);
    auto collect = [&](std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until)
            if (sub.readLine(line, 100)) lines.push_back(line);
    };
    collect(4s);
    broker.stop();
    collect(4s);  // the logger goes on logging while the broker is away
    ASSERT_TRUE(broker.start()) << test::readFile(tmp.str() + "/broker/broker.log");
    collect(5s);
    kill(logger, SIGTERM);
    ASSERT_EQ(test::waitExit(logger, 30), 0) << test::readFile(out);
    // What is still on its way, until the subscriber has been quiet for two seconds.
    for (int quiet = 0; quiet < 20;) quiet = sub.readLine(line, 100) ? (lines.push_back(line), 0) : quiet + 1;
    sub.stop(2000);
    const std::string said = test::readFile(out);
    EXPECT_NE(said.find("connection lost"), std::string::npos) << said;

    std::map<std::string, std::vector<Received>> got;
    bool offline = false;
    for (const std::string& l : lines) {
        const size_t space = l.find(' ');
        const std::string topic = l.substr(0, space), payload = l.substr(space + 1);
        if (topic == "e2e/status") offline = payload == "offline";
        if (topic.rfind("e2e/data/", 0) != 0) continue;
        got[topic.substr(9)].push_back({std::stoi(jsonField(payload, "record")),
                                        jsonField(payload, "text"),
                                        jsonField(payload, "historical") == "true"});
    }
    EXPECT_TRUE(offline) << "the last status was not offline";
    size_t historical = 0;
    for (const std::string& name : names) {
        std::vector<test::LogRecord> logged;
        for (int n = 1;; ++n) {
            const std::string path = home + "/Log/" + name + "_1/" + name + "_" + std::to_string(n) + ".txt";
            if (!fs::exists(path)) break;
            for (const test::LogRecord& r : test::readDataLog(path).records) logged.push_back(r);
        }
        ASSERT_GT(logged.size(), 8u) << name;
        // Each record at least once (QoS 1 may repeat some), first copies in record order.
        std::map<int, std::string> firstText;
        int last = -1;
        for (const Received& r : got[name]) {
            historical += r.historical;
            if (firstText.count(r.record)) continue;
            EXPECT_GT(r.record, last) << name;
            last = r.record;
            firstText[r.record] = r.text;
        }
        for (const test::LogRecord& rec : logged) {
            ASSERT_TRUE(firstText.count(rec.number)) << name << " record " << rec.number;
            EXPECT_EQ(firstText[rec.number], rec.value) << name << " record " << rec.number;
        }
    }
    // What was logged during the outage came afterwards, marked historical.
    EXPECT_GT(historical, 4u);
}

}  // namespace
}  // namespace tessarin
