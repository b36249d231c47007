#pragma once
#include <string>
#include <vector>

namespace tessarin {

enum class PublishFormat { json, influx };

// What publish.ini holds, defaults filled in. The password itself is never kept here: only the
// file that holds it.
struct PublishSettings {
    bool enabled = false;
    std::string broker;  // as written: mqtt://HOST:PORT or mqtts://HOST:PORT
    std::string host;
    int port = 1883;
    bool tls = false;
    std::string clientId;
    std::string username;
    std::string passwordFile;
    std::string caFile, certFile, keyFile;
    std::string topicPrefix;
    int qos = 1;
    PublishFormat format = PublishFormat::json;
    bool retain = false;

    bool operator==(const PublishSettings&) const = default;
};

// "tessarin-<host name>" and "tessarin/<host name>".
std::string DefaultClientId();
std::string DefaultTopicPrefix();

// Splits mqtt://HOST:PORT or mqtts://HOST[:PORT] (ports 1883 and 8883 by default) into the
// settings; false with the reason when it is no such address.
bool ParseBrokerUrl(const std::string& url, PublishSettings& out, std::string& why);

// The settings of a publish.ini text; every value that cannot be taken is named in `problems`
// (with its key) and its default is kept. A missing file is publishing off.
PublishSettings ParsePublishSettings(const std::string& text, std::vector<std::string>& problems);
PublishSettings ReadPublishSettings(const std::string& path, std::vector<std::string>& problems);

// A value the options page cannot store; `text` names the key too.
struct PublishSettingsProblem {
    std::string key;
    std::string text;
};
// What keeps settings from being stored: a value that would not read back as given (a line
// break, a bad broker address, QoS other than 0 or 1, ...), a file named that cannot be
// read, TLS files for a broker without TLS, a certificate without its key.
std::vector<PublishSettingsProblem> CheckPublishSettings(const PublishSettings& settings);
// Writes checked settings back (the options page), keeping the file's other lines; a client
// id or topic prefix equal to this host's default is left out, so a copied program folder
// takes the new host's. False with the problems, and the file untouched, when the check
// fails; false with a problem under key "" when the file could not be written.
bool WritePublishSettings(const std::string& path, const PublishSettings& settings,
                          std::vector<PublishSettingsProblem>* problems = nullptr);

// The first line of the password file, its line end dropped; false with the reason when it
// cannot be read. `warning` names the file when its group or others may read it.
bool ReadPasswordFile(const std::string& path, std::string& password, std::string& why,
                      std::string& warning);

}  // namespace tessarin
