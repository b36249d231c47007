// Payloads, settings and the password file, as the user and the consumers see them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

#include "acquisition/date_time.h"
#include "publish/publish_payload.h"
#include "publish/publish_settings.h"
#include "publish/publish_state.h"
#include "support/support.h"

namespace tessarin {
namespace {

// Runs with the given TZ and puts the old one back.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* tz) {
        // Copied before setenv(), which may invalidate the pointer from getenv(). had_ keeps a TZ
        // that was empty apart from one that was not set.
        if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
        setenv("TZ", tz, 1);
        // Makes the C library take the changed variable over for its local time conversions.
        tzset();
    }
    ~ZoneGuard() {
        had_ ? setenv("TZ", old_.c_str(), 1) : unsetenv("TZ");
        tzset();
    }

private:
    std::string old_;
    bool had_ = false;
};

// The name has a space and quotes, which the two formats escape differently, and the decimal comma
// must become a point in numbers but stay in the text.
PublishedChannel channel() {
    PublishedChannel c;
    c.name = "Tank \"A\"";
    c.device = "COM1";
    c.slave = 7;
    c.function = 4;
    c.offset = 12;
    c.type = "F32";
    c.unit = "m3/h";
    c.decimalSeparator = ',';
    return c;
}

TEST(PublishPayload, JsonAndLineProtocolCarryTheRecordAsTheLogPrintsIt) {
    ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
    PublishedRecord r;
    r.number = 41;
    r.time = makeDateTime(2026, 12, 21, 11, 0, 0, 123);  // 10:00:00.123 UTC in winter
    r.text = "42,50";
    std::string out;
    FormatRecord(out, PublishFormat::json, channel(), r);
    EXPECT_EQ(out,
              "{\"channel\":\"Tank \\\"A\\\"\",\"record\":41,\"time\":\"2026-12-21T10:00:00.123Z\","
              "\"value\":42.50,\"text\":\"42,50\",\"device\":\"COM1\",\"slave\":7,\"function\":4,"
              "\"offset\":12,\"type\":\"F32\",\"unit\":\"m3/h\",\"historical\":false}");
    r.historical = true;
    r.time = makeDateTime(2026, 7, 1, 12, 0, 0, 5);  // summer: two hours ahead
    // Writes into the same string as before, so the comparison also shows that the old content is
    // replaced and not added to.
    FormatRecord(out, PublishFormat::influx, channel(), r);
    EXPECT_EQ(out,
              "tessarin,channel=Tank\\ \"A\",device=COM1,slave=7,function=4,offset=12,type=F32,"
              "unit=m3/h value=42.50,record=41i,text=\"42,50\",historical=true "
              "1782900000005000000");
    // The time is still the summer one: 12:00 local less two hours is 10:00 UTC.
    FormatError(out, PublishFormat::json, channel(), r.time, "Tank : TIME OUT");
    EXPECT_EQ(out,
              "{\"channel\":\"Tank \\\"A\\\"\",\"time\":\"2026-07-01T10:00:00.005Z\","
              "\"text\":\"Tank : TIME OUT\"}");
}

// Local times one after another, as a channel's records come, across quarters of an hour and
// both clock changes: each is the UTC time the zone gives it.
TEST(PublishPayload, UtcTimesFollowTheZoneRecordAfterRecord) {
    ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const struct {
        int month, day, hour, minute, second, ms;
        const char* utc;
    } cases[] = {
        {12, 21, 10, 14, 59, 999, "2026-12-21T09:14:59.999Z"},
        {12, 21, 10, 15, 0, 0, "2026-12-21T09:15:00.000Z"},
        {12, 21, 10, 29, 59, 500, "2026-12-21T09:29:59.500Z"},
        {12, 21, 11, 0, 0, 1, "2026-12-21T10:00:00.001Z"},
        {3, 29, 1, 59, 59, 900, "2026-03-29T00:59:59.900Z"},  // winter's last second
        {3, 29, 3, 0, 0, 0, "2026-03-29T01:00:00.000Z"},      // summer's first
        {3, 29, 3, 14, 0, 0, "2026-03-29T01:14:00.000Z"},
        {10, 25, 1, 59, 0, 0, "2026-10-24T23:59:00.000Z"},  // summer
        {10, 25, 3, 0, 0, 0, "2026-10-25T02:00:00.000Z"},   // winter again
        {12, 21, 10, 14, 59, 999, "2026-12-21T09:14:59.999Z"},
    };
    // The order matters, as a result kept from one record would spoil the next. In March,
    // 01:59:59.900 and 03:00:00.000 are only 100 ms apart in UTC; in October, 01:59 is still two
    // hours ahead and so falls on the day before. The last case repeats the first after other
    // offsets were used.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utc);
        EXPECT_EQ(UtcIsoTime(makeDateTime(2026, c.month, c.day, c.hour, c.minute, c.second, c.ms)),
                  c.utc);
    }
    // Another zone is taken at once, even within the same quarter of an hour.
    ZoneGuard tokyo("JST-9");
    // The same local time as the last case: nine hours ahead gives 01:14:59.999, where an offset
    // kept from before would give 09:14:59.999. The guards end in reverse order, so the first zone
    // comes back before the outer one.
    EXPECT_EQ(UtcIsoTime(makeDateTime(2026, 12, 21, 10, 14, 59, 999)), "2026-12-21T01:14:59.999Z");
}

TEST(PublishPayload, ValueTextsBecomeJsonNumbersOrNull) {
    const struct {
        const char* text;
        char separator;
        const char* json;
    } cases[] = {
        {"42", '.', "42"},         {"-3.25", '.', "-3.25"}, {"3,25", ',', "3.25"},
        {"1.5E+3", '.', "1.5E+3"}, {"007", '.', "7"},       {"abc", '.', "null"},
        {"", '.', "null"},         {"nan", '.', "null"},    {"3,25", '.', "null"},
        {"1e999", '.', "null"},
    };
    // JSON allows no leading zeros, so "007" becomes 7, and it has no form for nan. 1e999 is
    // beyond a double, and a comma counts only where it is the channel's separator.
    for (const auto& c : cases) EXPECT_EQ(JsonNumber(c.text, c.separator), c.json) << c.text;
    // Both characters are MQTT wildcards, which a topic that is published to must not contain.
    EXPECT_EQ(TopicLevel("a+b#c"), "a_b_c");
}

TEST(PublishSettingsFile, KeysDefaultsAndProblems) {
    std::vector<std::string> problems;
    // Lines end in CR LF here and in LF alone further down; both must be read. The slash at the
    // end of the prefix is dropped.
    PublishSettings s = ParsePublishSettings(
        "Enabled=1\r\nBroker=mqtts://broker.example:9883\r\nUsername=logger\r\n"
        "PasswordFile=/etc/tessarin/pw\r\nTopicPrefix=plant/line2/\r\nQos=0\r\nFormat=influx\r\n"
        "Retain=1\r\nCaFile=/ca.pem\r\n",
        problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_TRUE(s.enabled);
    EXPECT_TRUE(s.tls);
    EXPECT_EQ(s.host, "broker.example");
    EXPECT_EQ(s.port, 9883);
    EXPECT_EQ(s.topicPrefix, "plant/line2");
    EXPECT_EQ(s.qos, 0);
    EXPECT_EQ(s.format, PublishFormat::influx);
    EXPECT_TRUE(s.retain);
    EXPECT_EQ(s.caFile, "/ca.pem");
    EXPECT_EQ(s.clientId, DefaultClientId());

    // Without a port in the address, mqtt gets 1883. The keys left out take their defaults.
    s = ParsePublishSettings("Enabled=1\nBroker=mqtt://10.0.0.5\n", problems);
    EXPECT_EQ(s.port, 1883);
    EXPECT_EQ(s.qos, 1);
    EXPECT_EQ(s.format, PublishFormat::json);
    EXPECT_EQ(s.topicPrefix, DefaultTopicPrefix());
    EXPECT_EQ(s.topicPrefix.rfind("tessarin/", 0), 0u);

    // Every value that cannot be taken is named, and its default kept.
    problems.clear();
    s = ParsePublishSettings("Enabled=yes\nBroker=http://x\nQos=2\nFormat=xml\nTopicPrefix=a/#\n",
                             problems);
    ASSERT_EQ(problems.size(), 5u);
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.qos, 1);
    // The prefix is on the last line but its problem is the third, so problems do not come in the
    // order of the lines.
    EXPECT_EQ(problems[2].rfind("TopicPrefix=a/#", 0), 0u);
    problems.clear();
    // Publishing cannot be on without a broker: the setting is turned off and the one problem says
    // so.
    s = ParsePublishSettings("Enabled=1\n", problems);
    EXPECT_FALSE(s.enabled);  // no broker
    EXPECT_EQ(problems.size(), 1u);
    // Written back, read the same.
    test::TempDir tmp;
    // The brackets keep the colons of the IPv6 address apart from the one before the port; they
    // are not part of the host.
    s = ParsePublishSettings("Enabled=1\nBroker=mqtt://[::1]:1884\nFormat=influx\n", problems);
    EXPECT_EQ(s.host, "::1");
    ASSERT_TRUE(WritePublishSettings(tmp.str() + "/publish.ini", s));
    const PublishSettings back = ReadPublishSettings(tmp.str() + "/publish.ini", problems);
    // Port, format and enabled all differ from their defaults (1883, json, off), so a value lost
    // in writing would show.
    EXPECT_EQ(back.port, 1884);
    EXPECT_EQ(back.format, PublishFormat::influx);
    EXPECT_TRUE(back.enabled);
}

TEST(PublishSettingsFile, BrokerAddresses) {
    const struct {
        const char* url;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        {"mqtt://h:1", true, "h", 1},   {"MQTTS://h", true, "h", 8883},
        {"mqtt://h:0", false, "", 0},   {"mqtt://h:65536", false, "", 0},
        {"mqtt://:1883", false, "", 0}, {"mqtt://h:x", false, "", 0},
        {"tcp://h:1883", false, "", 0}, {"mqtt://user@h:1883", false, "", 0},
    };
    // The scheme is matched in either case and picks the default port, 8883 for mqtts. Ports
    // outside 1 to 65535, an empty host and a user name in the address are refused.
    for (const auto& c : cases) {
        PublishSettings s;
        std::string why;
        EXPECT_EQ(ParseBrokerUrl(c.url, s, why), c.ok) << c.url;
        if (!c.ok) {
            // The reason has to quote the address, so that the user sees which entry is meant.
            EXPECT_NE(why.find(c.url), std::string::npos) << why;
            continue;
        }
        EXPECT_EQ(s.host, c.host);
        EXPECT_EQ(s.port, c.port);
    }
}

TEST(PublishSettingsFile, APasswordFileOthersMayReadIsWarnedAbout) {
    test::TempDir tmp;
    const std::string path = tmp.str() + "/pw";
    // Only the first line is the password: its CR LF goes, the space inside it stays.
    test::writeFile(path, "s3cret pass\r\nsecond line\r\n");
    std::string password, why, warning;
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(ReadPasswordFile(path, password, why, warning));
    EXPECT_EQ(password, "s3cret pass");
    EXPECT_TRUE(warning.empty());
    // Read access for the group alone and for others alone: each must be enough for a warning,
    // though the password is still read.
    for (mode_t mode : {0640, 0604}) {
        warning.clear();
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(ReadPasswordFile(path, password, why, warning));
        EXPECT_NE(warning.find(path), std::string::npos) << mode;
        // The warning names the file but must not show its content.
        EXPECT_EQ(warning.find("s3cret"), std::string::npos);
    }
    // A missing file is a failure with a reason, not a warning.
    EXPECT_FALSE(ReadPasswordFile(tmp.str() + "/none", password, why, warning));
    EXPECT_NE(why.find("/none"), std::string::npos);
}

TEST(PublishStateFile, CursorsSurviveTheirFileAndDamagedLinesAreDropped) {
    // The first name contains the semicolon that separates the fields; it survives because the
    // name comes last on its line. A record of -1 stands for none acknowledged yet.
    PublishCursors cursors{{"A;b", {{2, 3, 456}, 77, 12}}, {"C", {{1, 1, 0}, -1, 0}}};
    EXPECT_EQ(ParsePublishState(PublishStateText(cursors)), cursors);
    test::TempDir tmp;
    ASSERT_TRUE(WritePublishState(tmp.str() + "/publish.state", cursors));
    EXPECT_EQ(ReadPublishState(tmp.str() + "/publish.state"), cursors);
    // No temporary file may be left beside the state after a successful write.
    EXPECT_FALSE(std::filesystem::exists(tmp.str() + "/publish.state.tmp"));
    // A is dropped for the x in place of a number, B for its folder 0, and neither stops the
    // reading of C: folder 1, file 2, offset 3.
    const PublishCursors damaged = ParsePublishState("1;1;x;0;0;A\r\n0;1;0;0;0;B\r\n1;2;3;4;5;C\n");
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(damaged.at("C").data.offset, 3);
}

}  // namespace
}  // namespace tessarin
