#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "publish/log_position.h"
#include "publish/publish_payload.h"
#include "publish/published_channel.h"

namespace tessarin {

// Reads a channel's data-log records after they were written, file after file and folder
// after folder as the writer numbers them. Only whole lines count, so a record being
// appended is read once it is complete.
class DataLogFollower {
public:
    explicit DataLogFollower(const PublishedChannel& channel) : channel_(channel) {}

    // The end of what the logs hold now: the newest file's last line end.
    static LogPosition EndOfLogs(const PublishedChannel& channel);

    void seek(const LogPosition& at) { at_ = at; }
    const LogPosition& position() const { return at_; }

    // Gives up to `most` records from the position on, each with the position after its line;
    // the position then follows. Returns the count; 0 at the end of what is written. A file
    // with new records is always followed into a newer one; one without, only when
    // `lookForNewer` (it costs a look at the folder each time).
    using Sink = std::function<void(const PublishedRecord&, const LogPosition& end)>;
    size_t read(size_t most, bool lookForNewer, const Sink& sink);

    std::string filePath(const LogPosition& at) const;

    // About how many records the files hold past the position: the bytes left over the mean
    // length of the records read so far. Looks at every file left (a few each hour).
    uint64_t recordsAhead() const;

private:
    bool advance();

    const PublishedChannel& channel_;
    LogPosition at_;
    std::string buffer_;
    uint64_t recordBytes_ = 0, records_ = 0;
};

// The error log's lines after a byte offset ("dd/mm/yyyy hh:mm:ss.zzz text").
class ErrorLogFollower {
public:
    explicit ErrorLogFollower(const PublishedChannel& channel);
    static int64_t EndOfLog(const PublishedChannel& channel);

    void seek(int64_t offset) { offset_ = offset; }
    int64_t position() const { return offset_; }
    using Sink = std::function<void(double time, std::string_view text, int64_t end)>;
    size_t read(size_t most, const Sink& sink);

private:
    std::string path_;
    int64_t offset_ = 0;
    std::string buffer_;
};

}  // namespace tessarin
