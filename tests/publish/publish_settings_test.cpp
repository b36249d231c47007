// publish.ini as the options page stores it: what is written reads back the same, in CR LF
// lines beside the file's other lines, and a value that cannot be stored is refused by its key
// with the file left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "publish/publish_settings.h"
#include "support/support.h"

namespace tessarin {
namespace {

// Gives each test its own temporary folder with a certificate and a password file ready to be
// named in the settings. A test takes valid settings from `base`, changes them, writes them to
// `ini` and either reads them back whole or looks at the file's bytes. The constructor leaves
// `ini` uncreated, so a test that needs earlier content writes it first.
class PublishSettingsWriting : public ::testing::Test {
protected:
    PublishSettingsWriting() {
        test::writeFile(pem, "-----BEGIN CERTIFICATE-----\n");
        test::writeFile(password, "pw\n");
        ::chmod(password.c_str(), 0600);
    }
    // Starts from the defaults that parsing an empty text gives, then turns publishing on and sets
    // a plain broker, so the result can be written as it stands. The URL goes through the parser
    // because `broker` is not the only field it concerns: `host` has to agree with it when whole
    // settings are compared.
    PublishSettings base() {
        std::vector<std::string> ignored;
        PublishSettings s = ParsePublishSettings("", ignored);
        s.enabled = true;
        std::string why;
        EXPECT_TRUE(ParseBrokerUrl("mqtt://127.0.0.1:1883", s, why));
        return s;
    }
    PublishSettings readBack() {
        std::vector<std::string> problems;
        PublishSettings s = ReadPublishSettings(ini, problems);
        // The streamed message is evaluated only when the check fails, so `front()` is not called
        // on an empty vector.
        EXPECT_TRUE(problems.empty()) << problems.front();
        return s;
    }

    // Has to stay the first member: members are initialised in declaration order, and the three
    // paths below are built from this folder's name.
    test::TempDir tmp;
    const std::string ini = tmp.str() + "/publish.ini";
    const std::string pem = tmp.str() + "/ca.pem";
    const std::string password = tmp.str() + "/password";
};

TEST_F(PublishSettingsWriting, EveryKeyReadsBackAsWritten) {
    const struct {
        const char* name;
        std::function<void(PublishSettings&)> edit;
    } cases[] = {
        {"defaults", [](PublishSettings&) {}},
        {"off", [](PublishSettings& s) { s.enabled = false; }},
        {"off without a broker",
         [](PublishSettings& s) {
             // Without a broker the settings are accepted only because publishing is off; the same
             // empty broker with publishing on is refused further down. Both `broker` and `host`
             // are cleared so that the comparison with what is read back holds.
             s.enabled = false;
             s.broker.clear();
             s.host.clear();
         }},
        {"everything",
         [&](PublishSettings& s) {
             std::string why;
             ParseBrokerUrl("mqtts://broker.example:9883", s, why);
             s.clientId = "line-2 logger";
             s.username = "logger";
             s.passwordFile = password;
             s.caFile = pem;
             s.certFile = pem;
             s.keyFile = pem;
             s.topicPrefix = "plant/line2";
             s.qos = 0;
             s.format = PublishFormat::influx;
             s.retain = true;
         }},
        {"IPv6 broker, UTF-8 prefix",
         [](PublishSettings& s) {
             std::string why;
             // The brackets keep the colons of the address apart from the one before the port,
             // 1884.
             ParseBrokerUrl("mqtt://[::1]:1884", s, why);
             s.topicPrefix = "usine/ligne-é";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PublishSettings s = base();
        c.edit(s);
        std::vector<PublishSettingsProblem> problems;
        ASSERT_TRUE(WritePublishSettings(ini, s, &problems)) << problems.front().text;
        EXPECT_EQ(readBack(), s);
        const std::string text = test::readFile(ini);
        // The switch has to be in the file for both states, so "off" is an explicit `Enabled=0`.
        // Searching with the line end included also pins the CR LF.
        EXPECT_NE(text.find("Enabled=" + std::string(s.enabled ? "1" : "0") + "\r\n"),
                  std::string::npos)
            << text;
        // This host's defaults are not written: a copied folder takes the new host's.
        EXPECT_EQ(text.find("ClientId=") == std::string::npos, s.clientId == DefaultClientId())
            << text;
        // Comparing two booleans checks both directions: the key is absent when the value is the
        // default and present when it is not. "plant/line2" has to leave a line, the untouched
        // prefix none.
        EXPECT_EQ(text.find("TopicPrefix=") == std::string::npos,
                  s.topicPrefix == DefaultTopicPrefix())
            << text;
    }
}

// Writes twice over a file made by hand: the first write adds a user name, the second has to take
// that line out again while the foreign lines stay where they were.
TEST_F(PublishSettingsWriting, OtherLinesStayAndRewritingReplacesKeysInPlace) {
    test::writeFile(ini, "; written by hand\r\nBroker=mqtt://old:1\r\nExtra=kept\r\n");
    PublishSettings s = base();
    s.username = "u";
    ASSERT_TRUE(WritePublishSettings(ini, s));
    s.username.clear();  // an emptied value leaves no line
    ASSERT_TRUE(WritePublishSettings(ini, s));
    const std::string text = test::readFile(ini);
    // `rfind` from position 0 can match only at the start, so this is a prefix test. The old
    // broker is replaced on its own line between the comment and `Extra`, and keys the file did
    // not have may only follow after these three lines.
    EXPECT_EQ(text.rfind("; written by hand\r\nBroker=mqtt://127.0.0.1:1883\r\nExtra=kept\r\n", 0),
              0u)
        << text;
    EXPECT_EQ(text.find("Username"), std::string::npos) << text;
    EXPECT_EQ(readBack(), s);
}

TEST_F(PublishSettingsWriting, BadValuesAreRefusedByTheirKeyAndNothingIsWritten) {
    // Each edit breaks just one rule, because the loop expects exactly one problem. The broker
    // holding a line break would otherwise smuggle a second `Enabled` line into the file. The user
    // name is built with its length, as a plain C string would end at the zero byte and pass as
    // "a".
    const struct {
        const char* key;
        std::function<void(PublishSettings&)> edit;
    } cases[] = {
        {"Broker", [](PublishSettings& s) { s.broker = "http://x:1"; }},
        {"Broker", [](PublishSettings& s) { s.broker = "mqtt://h:70000"; }},
        {"Broker", [](PublishSettings& s) { s.broker.clear(); }},  // on, but nowhere to go
        {"Broker", [](PublishSettings& s) { s.broker = "mqtt://h:1\r\nEnabled=0"; }},
        {"ClientId", [](PublishSettings& s) { s.clientId = "a\nb"; }},
        {"Username", [](PublishSettings& s) { s.username = std::string("a\0b", 3); }},
        {"TopicPrefix", [](PublishSettings& s) { s.topicPrefix = "plant/#"; }},
        {"TopicPrefix", [](PublishSettings& s) { s.topicPrefix = "a/+/b"; }},
        {"TopicPrefix", [](PublishSettings& s) { s.topicPrefix = "///"; }},
        {"Qos", [](PublishSettings& s) { s.qos = 2; }},
        {"Qos", [](PublishSettings& s) { s.qos = -1; }},
        {"PasswordFile", [&](PublishSettings& s) { s.passwordFile = tmp.str() + "/none"; }},
        {"PasswordFile", [&](PublishSettings& s) { s.passwordFile = tmp.str(); }},  // a folder
        {"CaFile", [&](PublishSettings& s) { s.caFile = pem; }},  // mqtt:// has no TLS
        {"KeyFile",
         [&](PublishSettings& s) {
             // With TLS on, the missing half of the pair is the only thing wrong. The problem is
             // filed under the key that has to be filled in, `KeyFile`, not under the certificate
             // that was given.
             std::string why;
             ParseBrokerUrl("mqtts://h", s, why);
             s.certFile = pem;
         }},
        {"CertFile",
         [&](PublishSettings& s) {
             std::string why;
             ParseBrokerUrl("mqtts://h", s, why);
             s.keyFile = pem;
         }},
    };
    // Differs from `base` in both the switch and the broker, so even a partial write would show.
    const std::string before = "Enabled=0\r\nBroker=mqtt://kept:1\r\n";
    for (const auto& c : cases) {
        PublishSettings s = base();
        c.edit(s);
        // The inner parentheses make a `std::string` first; without them two character pointers
        // would be added, which does not compile. The broker is included because several cases
        // share a key.
        SCOPED_TRACE(c.key + (" " + s.broker));
        test::writeFile(ini, before);
        std::vector<PublishSettingsProblem> problems;
        EXPECT_FALSE(WritePublishSettings(ini, s, &problems));
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].key, c.key);
        EXPECT_NE(problems[0].text.find(c.key), std::string::npos) << problems[0].text;
        EXPECT_EQ(test::readFile(ini), before);
    }
}

TEST_F(PublishSettingsWriting, AFileThatCannotBeWrittenIsSaid) {
    std::vector<PublishSettingsProblem> problems;
    EXPECT_FALSE(
        WritePublishSettings(tmp.str() + "/no/such/folder/publish.ini", base(), &problems));
    ASSERT_EQ(problems.size(), 1u);
    // No setting is at fault here, so the key is empty and the text names the path instead.
    EXPECT_EQ(problems[0].key, "");
    EXPECT_NE(problems[0].text.find("/no/such/folder/publish.ini"), std::string::npos);
}

}  // namespace
}  // namespace tessarin
