#include "publish/data_log_follower.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

#include "acquisition/date_time.h"
#include "charts/data_log_parser.h"

namespace tessarin {

namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr int kHeaderLines = 3;

std::string folderPath(const PublishedChannel& c, int folder) {
    return c.logDirectory + "/" + c.name + "_" + std::to_string(folder);
}

std::string logPath(const PublishedChannel& c, int folder, int file) {
    return folderPath(c, folder) + "/" + c.name + "_" + std::to_string(file) + ".txt";
}

bool exists(const std::string& path, bool folder) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
}

int64_t sizeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? int64_t(st.st_size) : -1;
}

// Up to kChunk bytes of the file from `offset` into out, no more than the `size` seen (a live
// file holds a few lines more each time: the buffer is not filled for nothing); false when it
// cannot be read.
bool readAt(const std::string& path, int64_t offset, std::string& out, int64_t size = -1) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const size_t want =
        size > offset ? size_t(std::min<int64_t>(int64_t(kChunk), size - offset)) : kChunk;
    out.resize(want);
    const ssize_t n = ::pread(fd, out.data(), want, off_t(offset));
    ::close(fd);
    out.resize(n > 0 ? size_t(n) : 0);
    return n >= 0;
}

// The offset just past the last line end before `size`, reading the file's tail.
int64_t lastLineEnd(const std::string& path, int64_t size) {
    std::string tail;
    for (int64_t from = size; from > 0;) {
        const int64_t start = from > int64_t(kChunk) ? from - int64_t(kChunk) : 0;
        if (!readAt(path, start, tail)) return 0;
        tail.resize(size_t(std::min<int64_t>(int64_t(tail.size()), from - start)));
        const size_t nl = tail.rfind('\n');
        if (nl != std::string::npos) return start + int64_t(nl) + 1;
        from = start;
    }
    return 0;
}

// "12;45000.1234567890;42": the record number, time and value text.
bool parseRecord(std::string_view line, char sep, PublishedRecord& r) {
    const size_t a = line.find(';');
    if (a == std::string_view::npos) return false;
    const size_t b = line.find(';', a + 1);
    if (b == std::string_view::npos) return false;
    const auto res = std::from_chars(line.data(), line.data() + a, r.number);
    if (res.ec != std::errc() || res.ptr != line.data() + a) return false;
    if (!parseLogTime(line.substr(a + 1, b - a - 1), sep, r.time)) return false;
    r.text = line.substr(b + 1);
    return true;
}

std::string_view trimLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

int digits(std::string_view s, size_t at, size_t n, bool& ok) {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (i >= s.size() || s[i] < '0' || s[i] > '9') {
            ok = false;
            return 0;
        }
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

}  // namespace

std::string DataLogFollower::filePath(const LogPosition& at) const {
    return logPath(channel_, at.folder, at.file);
}

LogPosition DataLogFollower::EndOfLogs(const PublishedChannel& c) {
    LogPosition at;
    while (exists(folderPath(c, at.folder + 1), true)) ++at.folder;
    while (exists(logPath(c, at.folder, at.file + 1), false)) ++at.file;
    const std::string path = logPath(c, at.folder, at.file);
    const int64_t size = sizeOf(path);
    at.offset = size > 0 ? lastLineEnd(path, size) : 0;
    return at;
}

// Moves to the next file or folder when the writer has started one; the current file is
// complete by then, so the caller reads it to its end first.
bool DataLogFollower::advance() {
    if (exists(logPath(channel_, at_.folder, at_.file + 1), false)) {
        at_ = {at_.folder, at_.file + 1, 0};
        return true;
    }
    if (exists(folderPath(channel_, at_.folder + 1), true)) {
        at_ = {at_.folder + 1, 1, 0};
        return true;
    }
    return false;
}

size_t DataLogFollower::read(size_t most, bool lookForNewer, const Sink& sink) {
    size_t given = 0;
    for (int moves = 0; given < most && moves < 64;) {
        const std::string path = filePath(at_);
        const int64_t size = sizeOf(path);
        // A file shorter than the place reached was written anew (the channel was started
        // again in its folder): its records are new.
        if (size >= 0 && size < at_.offset) at_.offset = 0;
        // Looked for before the last read of this file, so what the writer appended before
        // starting the newer one is read first.
        const bool newerStarted = (size > at_.offset || given > 0 || lookForNewer) &&
                                  (exists(logPath(channel_, at_.folder, at_.file + 1), false) ||
                                   exists(folderPath(channel_, at_.folder + 1), true));
        // A file the writer has left may have grown since `size`: read as much as there is.
        if ((size > at_.offset || newerStarted) &&
            readAt(path, at_.offset, buffer_, newerStarted ? -1 : size)) {
            const int64_t chunkStart = at_.offset;
            std::string_view text(buffer_);
            size_t pos = 0;
            if (chunkStart == 0) {
                // The header: channel name, title, value format index.
                for (int seen = 0; seen < kHeaderLines; ++seen) {
                    const size_t nl = text.find('\n', pos);
                    if (nl == std::string_view::npos) return given;  // still being written
                    pos = nl + 1;
                }
                at_.offset = int64_t(pos);
            }
            while (given < most) {
                const size_t nl = text.find('\n', pos);
                if (nl == std::string_view::npos) break;
                PublishedRecord r;
                const size_t lineStart = pos;
                const bool ok = parseRecord(trimLineEnd(text.substr(pos, nl - pos)),
                                            channel_.decimalSeparator, r);
                pos = nl + 1;
                at_.offset = chunkStart + int64_t(pos);
                if (ok) {  // a line the writer does not make is passed over
                    recordBytes_ += nl + 1 - lineStart;
                    ++records_;
                    sink(r, at_);
                    ++given;
                }
            }
            // Whatever the chunk held was read: the file may hold more, and a file the writer
            // has left is read until nothing is left.
            if (given < most && pos > 0 && (size > at_.offset || newerStarted)) continue;
        }
        if (given >= most) break;
        if (!newerStarted || !advance()) break;
        ++moves;
    }
    return given;
}

uint64_t DataLogFollower::recordsAhead() const {
    int64_t bytes = 0;
    LogPosition p = at_;
    for (int files = 0; files < 100000; ++files) {
        const int64_t size = sizeOf(logPath(channel_, p.folder, p.file));
        if (size > p.offset) bytes += size - p.offset;
        if (exists(logPath(channel_, p.folder, p.file + 1), false)) {
            p = {p.folder, p.file + 1, 0};
        } else if (exists(folderPath(channel_, p.folder + 1), true)) {
            p = {p.folder + 1, 1, 0};
        } else {
            break;
        }
    }
    // Before the first record is read, a typical one: "12;45000.1234567890;42.5" and CR LF.
    const double mean = records_ > 0 ? double(recordBytes_) / double(records_) : 28.0;
    return uint64_t(double(bytes) / mean + 0.5);
}

ErrorLogFollower::ErrorLogFollower(const PublishedChannel& c)
    : path_(c.logDirectory + "/" + c.name + "_error.txt") {}

int64_t ErrorLogFollower::EndOfLog(const PublishedChannel& c) {
    const std::string path = c.logDirectory + "/" + c.name + "_error.txt";
    const int64_t size = sizeOf(path);
    return size > 0 ? lastLineEnd(path, size) : 0;
}

size_t ErrorLogFollower::read(size_t most, const Sink& sink) {
    const int64_t size = sizeOf(path_);
    if (size >= 0 && size < offset_) offset_ = 0;  // the log was removed and started again
    if (size <= offset_ || !readAt(path_, offset_, buffer_, size)) return 0;
    std::string_view text(buffer_);
    size_t pos = 0, given = 0;
    while (given < most) {
        const size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) break;
        const std::string_view line = trimLineEnd(text.substr(pos, nl - pos));
        pos = nl + 1;
        const int64_t end = offset_ + int64_t(pos);
        // "dd/mm/yyyy hh:mm:ss.zzz " with the user's separators at fixed places.
        bool ok = line.size() > 24;
        const int day = digits(line, 0, 2, ok), month = digits(line, 3, 2, ok),
                  year = digits(line, 6, 4, ok), hour = digits(line, 11, 2, ok),
                  minute = digits(line, 14, 2, ok), second = digits(line, 17, 2, ok),
                  ms = digits(line, 20, 3, ok);
        offset_ = end;  // a line the writer does not make is passed over
        if (ok) {
            sink(makeDateTime(year, month, day, hour, minute, second, ms), line.substr(24), end);
            ++given;
        }
    }
    return given;
}

}  // namespace tessarin
