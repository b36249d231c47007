/*
 * Keeps the per-channel cursors of acknowledged messages as text lines and moves them to and from
 * a file. ParsePublishState and PublishStateText mirror each other field by field, so a new order
 * in one needs the same in the other. Writing goes to a temporary file that replaces the old one
 * only when the steps before have succeeded.
 */
#include "publish/publish_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <string_view>

namespace tessarin {

namespace {

bool field(std::string_view& rest, int64_t& out) {
    const size_t semi = rest.find(';');
    if (semi == std::string_view::npos) return false;
    const auto r = std::from_chars(rest.data(), rest.data() + semi, out);
    // The number must fill the field: 12x or nothing at all before ';' fails, and rest then stays
    // where it was.
    if (r.ec != std::errc() || r.ptr != rest.data() + semi) return false;
    rest.remove_prefix(semi + 1);
    return true;
}

}  // namespace

PublishCursors ParsePublishState(const std::string& text) {
    PublishCursors out;
    std::string_view all(text);
    while (!all.empty()) {
        const size_t nl = all.find('\n');
        std::string_view line = all.substr(0, nl);
        all.remove_prefix(nl == std::string_view::npos ? all.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        int64_t folder = 0, file = 0, offset = 0, record = 0, error = 0;
        // Five numbers are taken off the front and what is left is the name, so a name may hold
        // ';' itself. record has no lower bound here, since -1 is its starting value.
        if (!field(line, folder) || !field(line, file) || !field(line, offset) ||
            !field(line, record) || !field(line, error) || line.empty() || folder < 1 || file < 1 ||
            offset < 0 || error < 0)
            continue;  // a damaged line: that channel starts afresh
        out[std::string(line)] = {{int(folder), int(file), offset}, record, error};
    }
    return out;
}

std::string PublishStateText(const PublishCursors& cursors) {
    std::string text;
    for (const auto& [name, c] : cursors) {
        text += std::to_string(c.data.folder) + ';' + std::to_string(c.data.file) + ';' +
                std::to_string(c.data.offset) + ';' + std::to_string(c.record) + ';' +
                std::to_string(c.errorOffset) + ';' + name + "\r\n";
    }
    return text;
}

PublishCursors ReadPublishState(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParsePublishState(text);
}

bool WritePublishState(const std::string& path, const PublishCursors& cursors) {
    const std::string text = PublishStateText(cursors);
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    // Data reaches the disk before the rename, or a crash could leave the new name on an empty
    // file.
    ok = ok && ::fdatasync(fd) == 0;
    // close stands first so that the descriptor is released even after a failed write.
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace tessarin
