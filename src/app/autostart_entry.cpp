/*
 * Keeps the autostart option as a file on disk, with no copy of the state in memory. Filesystem
 * errors come back as results or are dropped, not thrown.
 */
#include "app/autostart_entry.h"

#include <filesystem>
#include <fstream>

namespace tessarin {

namespace {
// Exec= takes a command line: a path with blanks or specials needs the quoting of the
// desktop entry format.
std::string execField(const std::string& path) {
    // A plain path stays unquoted; /opt/my app/run becomes "/opt/my app/run".
    if (path.find_first_of(" \t\"'\\$`") == std::string::npos) return path;
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}
}  // namespace

bool autostartEntryExists(const std::string& file) {
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec);
}

bool writeAutostartEntry(const std::string& file, const std::string& executable) {
    std::error_code ec;
    // The error is not looked at here: without the folder the stream fails to open and the result
    // is false.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tessarin\n"
           "Comment=Data logging software\n"
           "Exec="
        << execField(executable)
        << "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
    // Flushing first makes a failure to write out the buffered text count in the result.
    return bool(out.flush());
}

void removeAutostartEntry(const std::string& file) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
}

}  // namespace tessarin
