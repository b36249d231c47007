/*
 * Reads, checks and writes the publishing settings, kept as key=value text. parseSettings is the
 * one place where that text becomes settings: it starts from the defaults, and a value it refuses
 * adds a problem and leaves the default. CheckPublishSettings leans on it by laying the settings
 * out with setKeys and parsing the result again, and WritePublishSettings writes to disk only once
 * this check finds nothing. The password is read apart from all this, by ReadPasswordFile.
 */
#include "publish/publish_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "config/ascii_case.h"
#include "config/key_value_file.h"

namespace tessarin {

namespace {

std::string hostName() {
    // One byte beyond what gethostname is given stays zero, so a name cut short is still
    // terminated.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    return name;
}

bool parsePort(const std::string& text, int& port) {
    // At most five digits keeps value within 99999, so the sum cannot overflow before the range
    // check.
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return false;
    port = value;
    return true;
}

// "0"/"1" flags and the QoS: a value outside the choices is a problem, not a guess.
bool parseChoice(const std::string& text, int& out) {
    // out is left alone on failure, which is how a refused QoS keeps its default.
    if (text != "0" && text != "1") return false;
    out = text[0] - '0';
    return true;
}

bool startsWithIgnoreCase(const std::string& text, std::string_view head) {
    return text.size() >= head.size() &&
           equalsIgnoreCase(std::string_view(text).substr(0, head.size()), head);
}

}  // namespace

std::string DefaultClientId() {
    return "tessarin-" + hostName();
}

std::string DefaultTopicPrefix() {
    return "tessarin/" + hostName();
}

// Writes to out only once the whole address has passed, so after a refusal host is still what it
// was; parseSettings relies on that to see that no broker is set.
bool ParseBrokerUrl(const std::string& url, PublishSettings& out, std::string& why) {
    std::string rest;
    bool tls = false;
    if (startsWithIgnoreCase(url, "mqtt://")) {
        rest = url.substr(7);
    } else if (startsWithIgnoreCase(url, "mqtts://")) {
        rest = url.substr(8);
        tls = true;
    } else {
        why = "'" + url + "' is no broker address mqtt://HOST:PORT or mqtts://HOST:PORT";
        return false;
    }
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    int port = tls ? 8883 : 1883;
    std::string host = rest;
    // In [::1]:8884 the last colon has no ']' after it and starts the port; in [::1] it has one,
    // so the whole is the host and the default port stays.
    const size_t colon = rest.rfind(':');
    // A bracketed IPv6 address keeps its colons.
    if (colon != std::string::npos && rest.find(']', colon) == std::string::npos) {
        host = rest.substr(0, colon);
        if (!parsePort(rest.substr(colon + 1), port)) {
            why = "'" + url + "' has no port number 1 to 65535";
            return false;
        }
    }
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // Refuses a path or a user name in the address, such as user@HOST.
    if (host.empty() || host.find_first_of("/@ ") != std::string::npos) {
        why = "'" + url + "' names no host";
        return false;
    }
    out.broker = url;
    out.host = host;
    out.port = port;
    out.tls = tls;
    return true;
}

namespace {

PublishSettings parseSettings(const std::string& text,
                              std::vector<PublishSettingsProblem>& problems) {
    KeyValueFile file;
    file.parse(text);
    PublishSettings s;
    s.clientId = DefaultClientId();
    s.topicPrefix = DefaultTopicPrefix();
    auto bad = [&](const char* key, const std::string& value, const std::string& why) {
        problems.push_back({key, std::string(key) + "=" + value + ": " + why});
    };
    int flag = 0;
    if (file.contains("Enabled")) {
        if (parseChoice(file.get("Enabled"), flag))
            s.enabled = flag == 1;
        else
            bad("Enabled", file.get("Enabled"), "not 0 or 1");
    }
    const std::string broker = file.get("Broker");
    std::string why;
    if (!broker.empty() && !ParseBrokerUrl(broker, s, why))
        problems.push_back({"Broker", "Broker: " + why});
    // host is empty both when Broker is missing and when its address was refused; either way
    // publishing is switched off in the result.
    if (s.enabled && s.host.empty()) {
        // A bad address is named above already.
        if (broker.empty())
            problems.push_back({"Broker", "Broker= is empty: publishing stays off"});
        s.enabled = false;
    }
    // An empty value means the default, matching setKeys, which writes the default as empty.
    if (const std::string v = file.get("ClientId"); !v.empty()) s.clientId = v;
    s.username = file.get("Username");
    s.passwordFile = file.get("PasswordFile");
    s.caFile = file.get("CaFile");
    s.certFile = file.get("CertFile");
    s.keyFile = file.get("KeyFile");
    // Trailing slashes are dropped, so plant/a/ becomes plant/a; a value of slashes alone ends up
    // empty and is refused.
    if (std::string v = file.get("TopicPrefix"); !v.empty()) {
        while (!v.empty() && v.back() == '/') v.pop_back();
        if (v.empty() || v.find_first_of("+#") != std::string::npos)
            bad("TopicPrefix", file.get("TopicPrefix"), "a topic prefix holds no '+' or '#'");
        else
            s.topicPrefix = v;
    }
    if (file.contains("Qos") && !parseChoice(file.get("Qos"), s.qos))
        bad("Qos", file.get("Qos"), "not 0 or 1");
    if (file.contains("Format")) {
        const std::string v = file.get("Format");
        if (equalsIgnoreCase(v, "json"))
            s.format = PublishFormat::json;
        else if (equalsIgnoreCase(v, "influx"))
            s.format = PublishFormat::influx;
        else
            bad("Format", v, "not json or influx");
    }
    if (file.contains("Retain")) {
        if (parseChoice(file.get("Retain"), flag))
            s.retain = flag == 1;
        else
            bad("Retain", file.get("Retain"), "not 0 or 1");
    }
    return s;
}

// The keys as the file holds them; the defaults of this host are left out.
void setKeys(KeyValueFile& file, const PublishSettings& s) {
    // host, port and tls are not written: they follow from Broker when it is read.
    file.set("Enabled", s.enabled ? "1" : "0");
    file.set("Broker", s.broker);
    file.set("ClientId", s.clientId == DefaultClientId() ? "" : s.clientId);
    file.set("Username", s.username);
    file.set("PasswordFile", s.passwordFile);
    file.set("CaFile", s.caFile);
    file.set("CertFile", s.certFile);
    file.set("KeyFile", s.keyFile);
    file.set("TopicPrefix", s.topicPrefix == DefaultTopicPrefix() ? "" : s.topicPrefix);
    file.set("Qos", std::to_string(s.qos));
    file.set("Format", s.format == PublishFormat::influx ? "influx" : "json");
    file.set("Retain", s.retain ? "1" : "0");
}

bool readableFile(const std::string& path) {
    std::error_code ec;
    // access alone would accept a directory; the error_code overload makes a failed lookup false
    // instead of an exception.
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), R_OK) == 0;
}

}  // namespace

PublishSettings ParsePublishSettings(const std::string& text, std::vector<std::string>& problems) {
    std::vector<PublishSettingsProblem> found;
    PublishSettings s = parseSettings(text, found);
    for (PublishSettingsProblem& p : found) problems.push_back(std::move(p.text));
    return s;
}

PublishSettings ReadPublishSettings(const std::string& path, std::vector<std::string>& problems) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened, for whatever reason, gives the plain defaults, with publishing
    // off and nothing reported.
    if (!in) {
        std::vector<std::string> ignored;
        return ParsePublishSettings("", ignored);
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParsePublishSettings(text, problems);
}

std::vector<PublishSettingsProblem> CheckPublishSettings(const PublishSettings& s) {
    std::vector<PublishSettingsProblem> problems;
    const std::pair<const char*, const std::string*> texts[] = {
        {"Broker", &s.broker},     {"ClientId", &s.clientId},
        {"Username", &s.username}, {"PasswordFile", &s.passwordFile},
        {"CaFile", &s.caFile},     {"CertFile", &s.certFile},
        {"KeyFile", &s.keyFile},   {"TopicPrefix", &s.topicPrefix},
    };
    // A control character would end the line, or hide in it.
    for (const auto& [key, value] : texts)
        for (unsigned char c : *value)
            if (c < 0x20 || c == 0x7f) {
                problems.push_back({key, std::string(key) + ": holds a control character"});
                break;
            }
    // Stops here because a line break in a value would split into lines of its own in the text
    // parsed next and give misleading problems.
    if (!problems.empty()) return problems;
    KeyValueFile file;
    setKeys(file, s);
    // Parsing what would be written applies the reader's own rules: a qos of 2 is written as 2,
    // which parseChoice refuses. back.tls also comes from the address itself, not from s.tls.
    const PublishSettings back = parseSettings(file.text(), problems);
    for (const auto& [key, value] : texts) {
        const std::string_view k = key;
        if (value->empty() ||
            (k != "PasswordFile" && k != "CaFile" && k != "CertFile" && k != "KeyFile"))
            continue;
        if (!readableFile(*value))
            problems.push_back(
                {key, std::string(key) + "=" + *value + ": no file that can be read"});
        else if (k != "PasswordFile" && !back.tls)
            problems.push_back({key, std::string(key) + ": used only with an mqtts:// broker"});
    }
    // True when exactly one of the two is set; the problem goes under the empty one's key.
    if (s.certFile.empty() != s.keyFile.empty()) {
        const char* missing = s.certFile.empty() ? "CertFile" : "KeyFile";
        problems.push_back(
            {missing,
             std::string(missing) + " is empty: a client certificate and its key go together"});
    }
    return problems;
}

bool WritePublishSettings(const std::string& path, const PublishSettings& s,
                          std::vector<PublishSettingsProblem>* problems) {
    std::vector<PublishSettingsProblem> found = CheckPublishSettings(s);
    if (found.empty()) {
        KeyValueFile file;
        std::string why;
        if (KeyValueFile::fileExists(path)) file.load(path, &why);
        setKeys(file, s);
        if (file.save(path)) return true;
        found.push_back({"", path + " cannot be written"});
    }
    // A caller may pass null; otherwise its list is replaced, not added to, and it is left alone
    // on success.
    if (problems) *problems = std::move(found);
    return false;
}

bool ReadPasswordFile(const std::string& path, std::string& password, std::string& why,
                      std::string& warning) {
    struct stat st {};
    // stat follows links, so a link to a regular file will do; a directory or a pipe is refused
    // before it is opened.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "the password file " + path + " cannot be read";
        return false;
    }
    // Only a warning, the password is still read: mode 0640 sets it, 0600 does not.
    if (st.st_mode & (S_IRGRP | S_IROTH))
        warning =
            "the password file " + path + " can be read by its group or by others (chmod 600 it)";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "the password file " + path + " cannot be read";
        return false;
    }
    // getline drops the '\n', and the next line the '\r' of a CRLF file. An empty file gives an
    // empty password and still true.
    std::getline(in, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return true;
}

}  // namespace tessarin
