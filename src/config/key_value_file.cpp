/*
 * Reads a text file into a list of lines, looks up and edits "name=value" lines in it, and writes
 * the list back. Lookups and edits go through one linear search, so they agree on which line a
 * name means. Loading parses only after the whole file has been read. Saving goes through a
 * temporary file that is flushed and then renamed, so a reader of the path finds either the old
 * content or the new.
 */
#include "config/key_value_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>

#include "config/ascii_case.h"

namespace tessarin {
namespace {

// write() may take only part of the data, so the loop goes on from the bytes done; a signal before
// anything was written just repeats the call.
bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// O_EXCL with a fresh name, so the umask applies and nobody else's file is reused.
int createTemporary(const std::string& path, std::string& tempPath) {
    // The process id separates running processes and the counter separates calls and threads
    // within one.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another try; other errors, such as a missing folder,
        // would repeat.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The rename is a change to the folder, so the folder is flushed too for it to survive a power
// loss. Failures are ignored because the new file is already in place.
void syncFolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare file name has an empty parent path, which stands for the current folder.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool KeyValueFile::load(const std::string& path, std::string* why) {
    const auto fail = [&](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    const auto notRegular = [&](const struct stat& st) {
        return fail(S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file");
    };
    struct stat st {};
    // A FIFO or a device under the name is never opened: opening one can block or act on it.
    if (::stat(path.c_str(), &st) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return notRegular(st);
    // Non-blocking, in case the name was swapped for one since.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    if (::fstat(fd, &st) != 0) {
        // close() may change errno, so the reason is saved first.
        const int error = errno;
        ::close(fd);
        return fail(std::strerror(error));
    }
    // Checked again on the open descriptor, which names the file really opened whatever the path
    // points to by now.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return notRegular(st);
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            content.append(buffer, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return fail(std::strerror(error));
        }
        break;
    }
    ::close(fd);
    // Every failure has returned by now, so the old lines are replaced only by a complete read.
    parse(content);
    return true;
}

// The bytes are taken as unsigned, so UTF-8 bytes from 0x80 up do not count as control characters.
bool KeyValueFile::holdsBinary() const {
    for (const std::string& line : lines_)
        for (unsigned char c : line)
            if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7F) return true;
    return false;
}

bool KeyValueFile::holdsKeys() const {
    for (const std::string& line : lines_)
        if (line.find('=') != std::string::npos) return true;
    return false;
}

bool KeyValueFile::save(const std::string& path) const {
    std::string tempPath;
    int fd = createTemporary(path, tempPath);
    if (fd < 0) return false;

    // Keep the permissions of the file being replaced.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);

    // The data is flushed before the rename; otherwise a crash could leave the new name on a file
    // whose content never reached the disk.
    bool ok = writeAll(fd, text()) && ::fsync(fd) == 0;
    // close() stands first so that it runs even after a failed write, and its own error also fails
    // the save.
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(tempPath.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tempPath.c_str());
        return false;
    }
    syncFolderOf(path);
    return true;
}

// "a=1\r\n\r\nb=2" gives three lines, the middle one empty. A line end at the very end adds no
// empty line.
void KeyValueFile::parse(std::string_view text) {
    lines_.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        // At most one CR is taken off, and only from within this line.
        size_t stop = (end > start && text[end - 1] == '\r') ? end - 1 : end;
        lines_.emplace_back(text.substr(start, stop - start));
        start = next;
    }
}

std::string KeyValueFile::text() const {
    std::string out;
    for (const auto& line : lines_) {
        out += line;
        out += "\r\n";
    }
    return out;
}

// Lines without "=" never match. The linear search returns the first of several lines with the
// same name.
int KeyValueFile::find(const std::string& name) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        size_t eq = lines_[i].find('=');
        if (eq != std::string::npos &&
            equalsIgnoreCase(std::string_view(lines_[i]).substr(0, eq), name))
            return int(i);
    }
    return -1;
}

bool KeyValueFile::contains(const std::string& name) const {
    return find(name) >= 0;
}

std::string KeyValueFile::get(const std::string& name) const {
    int i = find(name);
    if (i < 0) return {};
    const std::string& line = lines_[size_t(i)];
    // Cut at the first "=", so "a=b=c" gives "b=c". A line "a=" gives the same empty result as no
    // line; contains() tells them apart.
    return line.substr(line.find('=') + 1);
}

void KeyValueFile::set(const std::string& name, const std::string& value) {
    if (value.empty()) {
        remove(name);
        return;
    }
    int i = find(name);
    std::string line = name + "=" + value;
    if (i < 0)
        lines_.push_back(std::move(line));
    else
        lines_[size_t(i)] = std::move(line);
}

void KeyValueFile::remove(const std::string& name) {
    int i = find(name);
    // When the name has a second line, that one becomes the line found from now on.
    if (i >= 0) lines_.erase(lines_.begin() + i);
}

bool KeyValueFile::fileExists(const std::string& path) {
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    // status() follows symbolic links, so a dangling link counts as not existing.
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

}  // namespace tessarin
