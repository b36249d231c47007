#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "publish/log_position.h"

namespace tessarin {

// How far a channel's messages were acknowledged: the data log past its last acknowledged
// record, that record's number, and the error log's offset past its last acknowledged line.
struct PublishCursor {
    LogPosition data;
    int64_t record = -1;
    int64_t errorOffset = 0;
    bool operator==(const PublishCursor&) const = default;
};

// publish.state: one line "folder;file;offset;record;error offset;channel name" per channel.
using PublishCursors = std::map<std::string, PublishCursor>;
PublishCursors ParsePublishState(const std::string& text);
std::string PublishStateText(const PublishCursors& cursors);
PublishCursors ReadPublishState(const std::string& path);
// Written to a temporary file, made durable and renamed over `path`: a crash leaves the old
// state or the new one, never a mix.
bool WritePublishState(const std::string& path, const PublishCursors& cursors);

}  // namespace tessarin
