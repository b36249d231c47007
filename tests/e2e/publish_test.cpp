// The headless logger publishing to a real Mosquitto broker of the test's own (127.0.0.1, a
// free port), against the built-in simulated slave: the broker stopped mid-run by its pid, a
// password file right and wrong, the logger killed and started again.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/demo_channels.h"
#include "channels/channel_manager.h"
#include "e2e/child_process.h"
#include "e2e/loopback_port.h"
#include "publish/publish_state.h"
#include "sim/sim_server.h"
#include "support/channel_fakes.h"
#include "support/headless_process.h"
#include "support/log_records.h"
#include "support/support.h"

namespace tessarin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string userName() {
    const passwd* p = getpwuid(geteuid());
    return p ? p->pw_name : "root";
}

// Mosquitto on 127.0.0.1 with its state in a folder of the test, so a restart keeps the
// subscriber's session and what was queued for it. `access` holds the configuration's lines on
// who may connect.
class Broker {
public:
    Broker(const std::string& folder, int port, const std::string& access)
        : folder_(folder), port_(port) {
        test::writeFile(folder + "/mosquitto.conf",
                        "listener " + std::to_string(port) + " 127.0.0.1\n" + access +
                            // Run as root it would drop to a user that cannot read our files.
                            "user " + userName() + "\n" +
                            "persistence true\npersistence_location " + folder +
                            "/\nautosave_interval 1\n");
    }
    bool start() {
        const std::string binary = fs::exists("/usr/sbin/mosquitto")
                                       ? "/usr/sbin/mosquitto"
                                       : test::findOnPath("mosquitto");
        if (binary.empty() ||
            !process_.start({binary, "-c", folder_ + "/mosquitto.conf"}, folder_ + "/broker.log"))
            return false;
        for (int k = 0; k < 200; ++k) {  // up to 10 s
            if (test::loopbackAccepts(port_)) return true;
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
           !test::findOnPath("mosquitto_sub").empty() &&
           !test::findOnPath("mosquitto_pub").empty() &&
           !test::findOnPath("mosquitto_passwd").empty();
}

struct Received {
    int record = -1;
    std::string text;
    bool historical = false;
    size_t line = 0;  // where it came among everything the subscriber got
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

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The headless logger on two demo channels of a simulated slave of the test's own, publishing
// under "e2e/" to a broker of the test's own, and a subscriber on everything under it.
class Publishing : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveMosquitto()) GTEST_SKIP() << "mosquitto and its clients are not installed";
        if (!fs::exists(test::headlessBinary())) GTEST_SKIP() << "tessarin-headless not built";
        home_ = tmp_.str() + "/home";
        fs::create_directories(tmp_.str() + "/broker");
        port_ = test::freeLoopbackPort();
        ASSERT_GT(port_, 0);
        ASSERT_TRUE(sim_.start()) << sim_.error();
        {
            test::RecordingChannelViews views;
            test::ScriptedPrompts prompts;
            ChannelManager manager(ProgramPaths::under(home_), views, prompts);
            manager.FormCreate();
            for (WizardFields f : DemoChannels(home_ + "/Log", '.')) {
                if (f.channelName != "Sine" && f.channelName != "Ramp") continue;
                f.node = "127.0.0.1:" + std::to_string(sim_.boundPort());
                manager.wizard() = f;
                manager.AddChannelClick(true);
                names_.push_back(f.channelName);
            }
        }
        ASSERT_EQ(names_.size(), 2u);
        // Adding a channel starts it, and it may log a record before the logger runs: that file
        // is older than publishing, and the logger begins a newer one, where publishing starts.
        // There may be none yet.
        std::error_code ec;
        for (fs::recursive_directory_iterator e(home_ + "/Log", ec), end; !ec && e != end;
             e.increment(ec))
            if (e->is_regular_file(ec)) beforeLogger_.insert(e->path().string());
    }
    void TearDown() override {
        if (logger_ > 0) crashLogger();
    }

    void startBroker(const std::string& access = "allow_anonymous true\n") {
        if (!broker_) broker_.emplace(tmp_.str() + "/broker", port_, access);
        ASSERT_TRUE(broker_->start()) << test::readFile(tmp_.str() + "/broker/broker.log");
    }

    // A subscriber whose session the broker keeps across its restart; `login` are the
    // client's user options when the broker wants them.
    void subscribe(const std::vector<std::string>& login = {}) {
        std::vector<std::string> common = {"-h", "127.0.0.1", "-p", std::to_string(port_),
                                           "-q", "1"};
        common.insert(common.end(), login.begin(), login.end());
        std::vector<std::string> args = {
            test::findOnPath("mosquitto_sub"), "-t", "e2e/#", "-v", "-c", "-i", "e2e-subscriber"};
        args.insert(args.end(), common.begin(), common.end());
        ASSERT_TRUE(sub_.start(args, tmp_.str() + "/sub.err"));
        std::vector<std::string> probe = {test::findOnPath("mosquitto_pub"), "-t", "e2e/probe",
                                          "-m", "probe"};
        probe.insert(probe.end(), common.begin(), common.end());
        std::string line;
        bool probed = false;
        for (int k = 0; k < 50 && !probed; ++k) {
            test::runToEnd(probe, 5000);
            while (sub_.readLine(line, 200)) probed = probed || line == "e2e/probe probe";
        }
        ASSERT_TRUE(probed) << test::readFile(tmp_.str() + "/sub.err");
    }

    void writeIni(const std::string& more = {}, const std::string& scheme = "mqtt") {
        test::writeFile(home_ + "/publish.ini",
                        "Enabled=1\r\nBroker=" + scheme + "://127.0.0.1:" + std::to_string(port_) +
                            "\r\nTopicPrefix=e2e\r\nClientId=e2e-logger\r\n" + more);
    }

    void startLogger() {
        outputs_.push_back(tmp_.str() + "/out" + std::to_string(outputs_.size() + 1) + ".txt");
        logger_ = test::spawnWithOutput({test::headlessBinary(), "--home", home_}, outputs_.back());
        ASSERT_GT(logger_, 0);
    }
    void stopLogger() {
        kill(logger_, SIGTERM);
        const int code = test::waitExit(logger_, 30);
        logger_ = -1;
        ASSERT_EQ(code, 0) << said();
    }
    void crashLogger() {
        kill(logger_, SIGKILL);
        test::waitExit(logger_, 10);
        logger_ = -1;
    }
    // What every run of the logger printed.
    std::string said() const {
        std::string all;
        for (const std::string& path : outputs_) all += test::readFile(path);
        return all;
    }

    void collect(std::chrono::milliseconds span) {
        collectUntil([] { return false; }, span);
    }
    bool collectUntil(const std::function<bool()>& done, std::chrono::milliseconds most) {
        const auto until = std::chrono::steady_clock::now() + most;
        std::string line;
        while (std::chrono::steady_clock::now() < until) {
            if (sub_.readLine(line, 100)) lines_.push_back(line);
            if (done()) return true;
        }
        return false;
    }
    // What is still on its way, until the subscriber has been quiet for two seconds.
    void drain() {
        std::string line;
        for (int quiet = 0; quiet < 20;)
            quiet = sub_.readLine(line, 100) ? (lines_.push_back(line), 0) : quiet + 1;
        sub_.stop(2000);
    }

    // The data messages per channel, in the order they came.
    std::map<std::string, std::vector<Received>> received() const {
        std::map<std::string, std::vector<Received>> got;
        for (size_t k = 0; k < lines_.size(); ++k) {
            const std::string& l = lines_[k];
            const size_t space = l.find(' ');
            const std::string topic = l.substr(0, space), payload = l.substr(space + 1);
            if (topic.rfind("e2e/data/", 0) != 0) continue;
            got[topic.substr(9)].push_back({std::stoi(jsonField(payload, "record")),
                                            jsonField(payload, "text"),
                                            jsonField(payload, "historical") == "true", k});
        }
        return got;
    }
    std::vector<std::string> statuses() const {
        std::vector<std::string> out;
        for (const std::string& l : lines_)
            if (l.rfind("e2e/status ", 0) == 0) out.push_back(l.substr(11));
        return out;
    }
    bool eachChannelGot(size_t records) const {
        const auto got = received();
        for (const std::string& name : names_)
            if (!got.count(name) || got.at(name).size() < records) return false;
        return true;
    }

    // Every record the logger wrote to the channel's data-log files, first file first.
    std::vector<test::LogRecord> logged(const std::string& name) const {
        std::vector<test::LogRecord> out;
        for (int n = 1;; ++n) {
            const std::string path =
                home_ + "/Log/" + name + "_1/" + name + "_" + std::to_string(n) + ".txt";
            if (!fs::exists(path)) break;
            if (beforeLogger_.count(path)) continue;
            for (const test::LogRecord& r : test::readDataLogText(path).records) out.push_back(r);
        }
        return out;
    }
    size_t loggedCount() const {
        size_t n = 0;
        for (const std::string& name : names_) n += logged(name).size();
        return n;
    }

    // Each logged record arrived at least once (QoS 1 may repeat some) with the value the log
    // holds, first copies in record order.
    void expectEveryRecordOnce(size_t atLeast) {
        const auto got = received();
        for (const std::string& name : names_) {
            SCOPED_TRACE(name);
            const std::vector<test::LogRecord> log = logged(name);
            ASSERT_GT(log.size(), atLeast);
            std::map<int, std::string> firstText;
            int last = -1;
            for (const Received& r : got.count(name) ? got.at(name) : std::vector<Received>{}) {
                if (firstText.count(r.record)) continue;
                EXPECT_GT(r.record, last);
                last = r.record;
                firstText[r.record] = r.text;
            }
            for (const test::LogRecord& rec : log) {
                ASSERT_TRUE(firstText.count(rec.number)) << "record " << rec.number;
                EXPECT_EQ(firstText[rec.number], rec.value) << "record " << rec.number;
            }
        }
    }

    // The broker takes the logger: records arrive, in order, with the logged values, and
    // nothing was refused.
    void expectAccepted() {
        // One may be the record logged before the logger ran.
        ASSERT_TRUE(collectUntil([&] { return eachChannelGot(5); }, 60s)) << said();
        ASSERT_NO_FATAL_FAILURE(stopLogger());
        drain();
        expectEveryRecordOnce(3);
        EXPECT_EQ(said().find("failed"), std::string::npos) << said();
    }
    // The broker keeps refusing the logger: one message with `reason` for all the attempts
    // (`attempts` counts them in the broker's log), nothing published, logging goes on.
    void expectRefusedWhileLogging(const std::string& reason,
                                   const std::function<size_t()>& attempts) {
        ASSERT_TRUE(collectUntil([&] { return said().find("failed") != std::string::npos; }, 60s))
            << said();
        const size_t before = loggedCount();
        ASSERT_TRUE(
            collectUntil([&] { return loggedCount() >= before + 3 && attempts() >= 3; }, 60s))
            << test::readFile(tmp_.str() + "/broker/broker.log");
        ASSERT_NO_FATAL_FAILURE(stopLogger());
        drain();
        EXPECT_TRUE(received().empty());
        EXPECT_EQ(countOf(said(), "failed"), 1u) << said();
        EXPECT_NE(said().find(reason), std::string::npos) << said();
    }
    size_t brokerLogCount(const std::string& part) const {
        return countOf(test::readFile(tmp_.str() + "/broker/broker.log"), part);
    }

    test::TempDir tmp_;
    std::string home_;
    int port_ = -1;
    SimServer sim_{SimConfig{}};
    std::vector<std::string> names_;
    std::set<std::string> beforeLogger_;  // the data-log files there before the logger first ran
    std::optional<Broker> broker_;
    test::ChildProcess sub_;
    std::vector<std::string> lines_;
    std::vector<std::string> outputs_;
    pid_t logger_ = -1;
};

TEST_F(Publishing, EveryLoggedRecordArrivesInOrderAlsoAcrossABrokerOutage) {
    ASSERT_NO_FATAL_FAILURE(startBroker());
    ASSERT_NO_FATAL_FAILURE(subscribe());
    writeIni();
    ASSERT_NO_FATAL_FAILURE(startLogger());
    collect(4s);
    broker_->stop();
    collect(4s);  // the logger goes on logging while the broker is away
    ASSERT_NO_FATAL_FAILURE(startBroker());
    collect(5s);
    ASSERT_NO_FATAL_FAILURE(stopLogger());
    drain();
    EXPECT_NE(said().find("connection lost"), std::string::npos) << said();
    ASSERT_FALSE(statuses().empty());
    EXPECT_EQ(statuses().back(), "offline");
    expectEveryRecordOnce(8);
    // What was logged during the outage came afterwards, marked historical.
    size_t historical = 0;
    for (const auto& [name, list] : received())
        for (const Received& r : list) historical += r.historical;
    EXPECT_GT(historical, 4u);
}

// The logger's password file, right or wrong; the broker wants a user and a password.
struct PasswordCase {
    const char* name;
    const char* password;
    fs::perms mode;
    bool accepted;
};
const PasswordCase kPasswordCases[] = {
    // Readable by others: it works, with a warning naming the file.
    {"Right", "Kx7-logger-secret",
     fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read, true},
    {"Wrong", "Kx7-wrong-guess", fs::perms::owner_read | fs::perms::owner_write, false},
};

class PasswordFile : public Publishing, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordFile, ConnectsOnlyWithTheRightPasswordAndNeverShowsIt) {
    const PasswordCase& c = GetParam();
    const std::string passwd = tmp_.str() + "/broker/passwd";
    const std::string tool = test::findOnPath("mosquitto_passwd");
    ASSERT_EQ(test::runToEnd({tool, "-b", "-c", passwd, "logger", "Kx7-logger-secret"}, 10000), 0);
    ASSERT_EQ(test::runToEnd({tool, "-b", passwd, "reader", "reader-pass"}, 10000), 0);
    fs::permissions(passwd, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_NO_FATAL_FAILURE(startBroker("allow_anonymous false\npassword_file " + passwd + "\n"));
    ASSERT_NO_FATAL_FAILURE(subscribe({"-u", "reader", "-P", "reader-pass"}));
    const std::string secret = tmp_.str() + "/logger.pass";
    test::writeFile(secret, std::string(c.password) + "\n");
    fs::permissions(secret, c.mode);
    writeIni("Username=logger\r\nPasswordFile=" + secret + "\r\n");
    ASSERT_NO_FATAL_FAILURE(startLogger());

    if (c.accepted) {
        ASSERT_NO_FATAL_FAILURE(expectAccepted());
    } else {
        ASSERT_NO_FATAL_FAILURE(
            expectRefusedWhileLogging("refused: Connection Refused: not authorised",
                                      [&] { return brokerLogCount("not authorised"); }));
    }
    const bool warned = said().find("can be read by its group or by others") != std::string::npos;
    EXPECT_EQ(warned, (c.mode & fs::perms::others_read) != fs::perms::none) << said();
    // The password is in no output and no file but its own.
    std::string everything = said();
    for (const std::string& l : lines_) everything += l + "\n";
    for (const auto& entry : fs::recursive_directory_iterator(tmp_.path()))
        if (entry.is_regular_file() && entry.path() != secret)
            everything += test::readFile(entry.path());
    EXPECT_EQ(everything.find(c.password), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Publishing, PasswordFile, ::testing::ValuesIn(kPasswordCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Certificates made with openssl for the test alone: a CA of the broker's, another CA nobody
// signed with, the broker's certificate signed by the first for `names`, and a client's.
class TlsCertificates {
public:
    explicit TlsCertificates(std::string folder) : folder_(std::move(folder)) {}
    bool make(const std::string& names) {
        const std::string tool = test::findOnPath("openssl");
        const std::vector<std::string> key = {"-newkey", "ec", "-pkeyopt",
                                              "ec_paramgen_curve:prime256v1", "-nodes"};
        const auto run = [&](std::vector<std::string> args, const std::vector<std::string>& more) {
            args.insert(args.begin(), tool);
            args.insert(args.end(), more.begin(), more.end());
            return test::runToEnd(args, 30000) == 0;
        };
        const auto makeCa = [&](const std::string& name) {
            return run({"req", "-x509", "-days", "2", "-subj", "/CN=Tessarin test " + name,
                        "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                        "keyUsage=critical,keyCertSign,cRLSign", "-keyout", path(name + ".key"),
                        "-out", path(name + ".pem")},
                       key);
        };
        const auto makeSigned = [&](const std::string& name, const std::string& subject,
                                    std::vector<std::string> more) {
            more.insert(more.begin(), {"-out", path(name + ".pem")});
            return run({"req", "-subj", subject, "-keyout", path(name + ".key"), "-out",
                        path(name + ".csr")},
                       key) &&
                   run({"x509", "-req", "-days", "2", "-in", path(name + ".csr"), "-CA",
                        path("ca.pem"), "-CAkey", path("ca.key"), "-CAcreateserial"},
                       more);
        };
        test::writeFile(path("server.ext"), "subjectAltName=" + names + "\n");
        return makeCa("ca") && makeCa("other-ca") &&
               makeSigned("server", "/CN=broker", {"-extfile", path("server.ext")}) &&
               makeSigned("client", "/CN=e2e-logger", {});
    }
    std::string path(const std::string& name) const { return folder_ + "/" + name; }
    // The broker's listener options for TLS.
    std::string listener() const {
        return "cafile " + path("ca.pem") + "\ncertfile " + path("server.pem") + "\nkeyfile " +
               path("server.key") + "\n";
    }

private:
    std::string folder_;
};

// The logger's CA file and the names the broker's certificate holds; the logger connects to
// 127.0.0.1, and is refused with the reason whenever the certificate does not prove the broker,
// or the broker wants a client certificate the logger does not give.
struct TlsCase {
    const char* name;
    const char* caFile;
    const char* certificateNames;
    bool brokerWantsCertificate, loggerGivesCertificate;
    const char* reason;     // empty: accepted
    const char* brokerLog;  // what the broker logs of each attempt it refused
};
const TlsCase kTlsCases[] = {
    {"SignedByItsCa", "ca.pem", "IP:127.0.0.1,DNS:localhost", false, false, "", ""},
    // Each handshake the logger breaks off leaves the alert it sent in the broker's log.
    {"UnknownCa", "other-ca.pem", "IP:127.0.0.1,DNS:localhost", false, false,
     "not signed by the CaFile", " alert "},
    {"OtherHost", "ca.pem", "DNS:other.invalid", false, false, "not for the host 127.0.0.1",
     " alert "},
    {"ClientCertificate", "ca.pem", "IP:127.0.0.1", true, true, "", ""},
    {"NoClientCertificate", "ca.pem", "IP:127.0.0.1", true, false,
     "TLS: tlsv13 alert certificate required", "peer did not return a certificate"},
};

class OverTls : public Publishing, public ::testing::WithParamInterface<TlsCase> {};

TEST_P(OverTls, ConnectsOnlyToABrokerItsCaFileVouchesFor) {
    const TlsCase& c = GetParam();
    if (test::findOnPath("openssl").empty()) GTEST_SKIP() << "openssl is not installed";
    TlsCertificates certificates(tmp_.str() + "/broker");
    ASSERT_TRUE(certificates.make(c.certificateNames));
    ASSERT_NO_FATAL_FAILURE(
        startBroker(certificates.listener() + "allow_anonymous true\n" +
                    (c.brokerWantsCertificate ? "require_certificate true\n" : "")));
    // The test's own reader trusts the broker by its CA alone, whatever host it is for.
    std::vector<std::string> reader = {"--cafile", certificates.path("ca.pem"), "--insecure"};
    if (c.brokerWantsCertificate)
        reader.insert(reader.end(), {"--cert", certificates.path("client.pem"), "--key",
                                     certificates.path("client.key")});
    ASSERT_NO_FATAL_FAILURE(subscribe(reader));
    writeIni("CaFile=" + certificates.path(c.caFile) + "\r\n" +
                 (c.loggerGivesCertificate
                      ? "CertFile=" + certificates.path("client.pem") +
                            "\r\nKeyFile=" + certificates.path("client.key") + "\r\n"
                      : ""),
             "mqtts");
    ASSERT_NO_FATAL_FAILURE(startLogger());
    if (std::string(c.reason).empty()) {
        ASSERT_NO_FATAL_FAILURE(expectAccepted());
    } else {
        ASSERT_NO_FATAL_FAILURE(
            expectRefusedWhileLogging(c.reason, [&] { return brokerLogCount(c.brokerLog); }));
    }
}

INSTANTIATE_TEST_SUITE_P(Publishing, OverTls, ::testing::ValuesIn(kTlsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Publishing, ResumesFromItsCursorAfterAKill) {
    ASSERT_NO_FATAL_FAILURE(startBroker());
    ASSERT_NO_FATAL_FAILURE(subscribe());
    writeIni();
    ASSERT_NO_FATAL_FAILURE(startLogger());
    const std::string statePath = home_ + "/publish.state";
    const auto cursorsPast = [&](int64_t record) {
        const PublishCursors cursors = ReadPublishState(statePath);
        for (const std::string& name : names_)
            if (!cursors.count(name) || cursors.at(name).record < record) return false;
        return true;
    };
    ASSERT_TRUE(collectUntil([&] { return cursorsPast(3); }, 60s)) << said();
    crashLogger();
    const PublishCursors atKill = ReadPublishState(statePath);
    std::map<std::string, std::vector<test::LogRecord>> loggedBefore;
    for (const std::string& name : names_) loggedBefore[name] = logged(name);
    // The broker says so for the dead logger, by its will.
    ASSERT_TRUE(
        collectUntil([&] { return !statuses().empty() && statuses().back() == "offline"; }, 30s));
    collect(1s);  // the last acknowledgements the logger never saw

    const size_t restartedAt = lines_.size();
    ASSERT_NO_FATAL_FAILURE(startLogger());
    // Live again: each channel gets records logged after the restart.
    ASSERT_TRUE(collectUntil(
        [&] {
            const auto got = received();
            for (const std::string& name : names_) {
                const int lastBefore =
                    loggedBefore[name].empty() ? 0 : loggedBefore[name].back().number;
                if (!got.count(name) || got.at(name).back().record < lastBefore + 2) return false;
            }
            return true;
        },
        60s))
        << said();
    ASSERT_NO_FATAL_FAILURE(stopLogger());
    drain();
    expectEveryRecordOnce(3);

    const auto got = received();
    for (const std::string& name : names_) {
        SCOPED_TRACE(name);
        const int64_t cursor = atKill.at(name).record;
        std::map<int, int> copies;
        for (const Received& r : got.at(name)) {
            ++copies[r.record];
            // Sent again after the restart, from the files: historical.
            if (r.line >= restartedAt && r.record <= loggedBefore[name].back().number) {
                EXPECT_TRUE(r.historical) << "record " << r.record;
            }
        }
        // What the cursor had passed is not sent again; what was sent after it may be, once
        // more at most, and only what had gone out before the kill.
        int lastSentBefore = -1;
        for (const Received& r : got.at(name))
            if (r.line < restartedAt) lastSentBefore = std::max(lastSentBefore, r.record);
        for (const auto& [record, n] : copies) {
            if (record <= cursor) {
                EXPECT_EQ(n, 1) << "record " << record << " cursor " << cursor;
            }
            if (n > 1) {
                EXPECT_LE(record, lastSentBefore) << "record " << record;
            }
            EXPECT_LE(n, 2) << "record " << record;
        }
    }
}
}  // namespace
}  // namespace tessarin
