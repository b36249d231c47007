/*
 * Collects serial port names from libserialport, a folder of links and an environment variable
 * into one vector, then sorts it and drops duplicates. A source that fails or is absent appends
 * nothing, so the others still count. Links are followed to the short name of their target, which
 * decides whether a folder entry is listed and what text is shown beside it.
 */
#include "acquisition/port_list.h"

#include <libserialport.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace tessarin {

namespace {

void addSystemPorts(std::vector<std::string>& names) {
    sp_port** ports = nullptr;
    if (sp_list_ports(&ports) != SP_OK) return;
    // The library ends its array with a null pointer, so no count is needed.
    for (sp_port** p = ports; *p; ++p)
        if (const char* name = sp_get_port_name(*p)) names.emplace_back(name);
    sp_free_port_list(ports);
}

void addStablePorts(std::vector<std::string>& names) {
    for (const StablePortName& port : StablePortNames()) names.push_back(port.path);
}

void addExtraPorts(std::vector<std::string>& names) {
    const char* extra = std::getenv("TESSARIN_EXTRA_PORTS");
    if (!extra) return;
    const std::string text = extra;
    size_t start = 0;
    // Empty pieces are skipped: "a::b" gives "a" and "b". After the last piece `start` becomes
    // size + 1, which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find(':', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool lessIgnoringCase(const std::string& x, const std::string& y) {
    // Without the cast a negative char would be undefined behaviour in tolower.
    const auto lower = [](char ch) { return std::tolower(static_cast<unsigned char>(ch)); };
    const bool less =
        std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                     [&](char p, char q) { return lower(p) < lower(q); });
    const bool greater =
        std::lexicographical_compare(y.begin(), y.end(), x.begin(), x.end(),
                                     [&](char p, char q) { return lower(p) < lower(q); });
    // Names equal but for case keep a fixed order so duplicates end up side by side.
    return less || (!greater && x < y);
}

// Letter case ignored, so COM10 comes before COM2; exact duplicates dropped.
void sortPortNames(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end(), lessIgnoringCase);
    // unique drops only neighbours, so it depends on the sort above.
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

}  // namespace

std::vector<std::string> ListPorts() {
    std::vector<std::string> names;
    addSystemPorts(names);
    addStablePorts(names);
    addExtraPorts(names);
    sortPortNames(names);
    return names;
}

std::vector<StablePortName> StablePortNames(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<StablePortName> ports;
    std::error_code ec;
    // With `ec` a missing folder or a failed step ends the loop instead of throwing; entries found
    // before a failed step are kept.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string path = it->path().string();
        if (std::string shortName = LinkedPortName(path); !shortName.empty())
            ports.push_back({path, std::move(shortName)});
    }
    std::sort(ports.begin(), ports.end(),
              [](const StablePortName& a, const StablePortName& b) { return a.path < b.path; });
    return ports;
}

std::string LinkedPortName(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_symlink(path, ec)) return {};
    // canonical follows the whole chain of links and fails when the target does not exist, as with
    // an unplugged adapter.
    const fs::path target = fs::canonical(path, ec);
    return ec ? std::string() : target.filename().string();
}

std::vector<PortChoice> PortChoices(
    const std::vector<std::string>& names,
    const std::function<std::string(const std::string&)>& shortNameOf) {
    std::vector<PortChoice> choices;
    choices.reserve(names.size());
    for (const std::string& name : names) {
        const std::string shortName = shortNameOf(name);
        // Without a slash, npos + 1 wraps to 0 and the whole name is kept. "/dev/ttyUSB0" gives
        // "ttyUSB0"; if the short name is the same, it is not repeated.
        const std::string ownName = name.substr(name.find_last_of('/') + 1);
        choices.push_back({name, shortName.empty() || shortName == ownName
                                     ? name
                                     : name + " (" + shortName + ")"});
    }
    return choices;
}

std::vector<std::string> fallbackPortNames() {
    std::vector<std::string> names;
    for (int i = 0; i < 50; ++i) names.push_back("/dev/ttyS" + std::to_string(i));
    return names;
}

}  // namespace tessarin
