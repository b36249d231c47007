#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "publish/publish_settings.h"
#include "publish/published_channel.h"

namespace tessarin {

// One data-log record as read back from its file.
struct PublishedRecord {
    int64_t number = 0;
    double time = 0;        // days since 30 December 1899, local time
    std::string_view text;  // the value as the line prints it
    bool historical = false;
};

// A local date-time as UTC: ISO 8601 with milliseconds ("2026-12-21T10:00:00.123Z") and as
// nanoseconds since 1970 (the line protocol's time stamp).
std::string UtcIsoTime(double localDays);
int64_t UtcNanoseconds(double localDays);

// The value text as a JSON number: the text itself with '.' for the user's separator when
// that is one, else the shortest form of the number; "null" when it is no finite number.
std::string JsonNumber(std::string_view text, char decimalSeparator);

// A topic level made of a channel name: MQTT's wildcards '+' and '#' become '_'.
std::string TopicLevel(std::string_view name);

void FormatRecord(std::string& out, PublishFormat format, const PublishedChannel& channel,
                  const PublishedRecord& record);
// An error-log line: its time (local days) and text.
void FormatError(std::string& out, PublishFormat format, const PublishedChannel& channel,
                 double time, std::string_view text);

}  // namespace tessarin
