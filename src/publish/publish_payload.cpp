/*
 * Turns one record or error line of a channel into message text, either a JSON object or a
 * line-protocol line: measurement, tags, a space, fields, a space, time stamp. Both formatters
 * clear the caller's string and append to it piece by piece, with a different escaping helper for
 * JSON strings, tags and field strings. Times arrive as local days and pass through utcParts,
 * which keeps its last zone lookup per thread; record values pass through JsonNumber for both
 * formats.
 */
#include "publish/publish_payload.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "acquisition/date_time.h"
#include "charts/data_log_parser.h"

namespace tessarin {

namespace {

// Seconds since 1970 (UTC) and milliseconds of a local date-time; the zone's rules at that
// date decide (mktime), an hour that does not exist being taken as the zone does.
// mktime reads the zone's rules again on every call, which would cost more than the rest of
// a message: it runs once per quarter of an hour, and clocks change only at whole quarters.
void utcParts(double localDays, int64_t& seconds, int& ms) {
    const DateTimeParts p = splitDateTime(localDays);
    const int quarter = p.minute / 15;
    struct Quarter {
        int year = -1, month = 0, day = 0, hour = 0, quarter = 0;
        long zone = 0;  // the zone set last (tzset), so a new one is taken at once
        const char* zoneName = nullptr;
        int64_t start = 0;
    };
    // Each thread keeps its own last quarter, so no lock is needed. Year -1 makes the first call
    // look the zone up.
    thread_local Quarter known;
    if (known.year != p.year || known.month != p.month || known.day != p.day ||
        known.hour != p.hour || known.quarter != quarter || known.zone != timezone ||
        known.zoneName != tzname[0]) {
        std::tm tm{};
        tm.tm_year = p.year - 1900;
        tm.tm_mon = p.month - 1;
        tm.tm_mday = p.day;
        tm.tm_hour = p.hour;
        tm.tm_min = quarter * 15;
        // -1 lets mktime work out whether summer time is in force; 0 or 1 would impose an answer.
        tm.tm_isdst = -1;
        const int64_t start = int64_t(std::mktime(&tm));  // sets the zone's globals
        known = {p.year, p.month, p.day, p.hour, quarter, timezone, tzname[0], start};
    }
    // 10:37:12 is the start of quarter 2, 10:30, plus 7 * 60 + 12 = 432 seconds.
    seconds = known.start + (p.minute - quarter * 15) * 60 + p.second;
    ms = p.millisecond;
}

void appendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and fall under the c <
    // 0x20 test; they pass through unchanged.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out.push_back(char(c));
                }
        }
    }
    out.push_back('"');
}

// Tag keys and values of the line protocol escape commas, equals signs and spaces.
void appendTag(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == ',' || c == '=' || c == ' ') out.push_back('\\');
        if (c == '\n' || c == '\r') c = ' ';
        out.push_back(c);
    }
}

void appendFieldString(std::string& out, std::string_view text) {
    out.push_back('"');
    for (char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        // A space in place of a line break keeps the record on one line; inside quotes it needs no
        // escape.
        if (c == '\n' || c == '\r') c = ' ';
        out.push_back(c);
    }
    out.push_back('"');
}

// JSON's number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view t) {
    size_t i = 0;
    auto digits = [&] {
        const size_t start = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        return i > start;
    };
    if (i < t.size() && t[i] == '-') ++i;
    // A leading 0 stands alone: for "007" i stops at 1 and the final length test refuses it.
    if (i < t.size() && t[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == t.size();
}

void appendInt(std::string& out, int64_t v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void appendCommonTags(std::string& out, const PublishedChannel& c) {
    out += ",channel=";
    appendTag(out, c.name);
    // Line protocol allows no empty tag value, so an unset device drops the whole tag.
    if (!c.device.empty()) {
        out += ",device=";
        appendTag(out, c.device);
    }
    out += ",slave=";
    appendInt(out, c.slave);
}

}  // namespace

std::string UtcIsoTime(double localDays) {
    int64_t seconds = 0;
    int ms = 0;
    utcParts(localDays, seconds, ms);
    const std::time_t t = std::time_t(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    std::string out = "0000-00-00T00:00:00.000Z";
    const auto put = [&out](size_t at, int width, int value) {
        // Fills the field from its last digit backwards, padding with zeros: put(20, 3, 7) writes
        // 007. The separators of the template stay.
        for (size_t i = at + size_t(width); i-- > at; value /= 10) out[i] = char('0' + value % 10);
    };
    put(0, 4, utc.tm_year + 1900);
    put(5, 2, utc.tm_mon + 1);
    put(8, 2, utc.tm_mday);
    put(11, 2, utc.tm_hour);
    put(14, 2, utc.tm_min);
    put(17, 2, utc.tm_sec);
    put(20, 3, ms);
    return out;
}

int64_t UtcNanoseconds(double localDays) {
    int64_t seconds = 0;
    int ms = 0;
    utcParts(localDays, seconds, ms);
    // Whole-number arithmetic keeps the digits exact, which a double could not at this size;
    // int64_t reaches about 292 years either side of 1970.
    return seconds * 1'000'000'000 + int64_t(ms) * 1'000'000;
}

std::string JsonNumber(std::string_view text, char decimalSeparator) {
    double value = 0;
    if (!parseLogValue(text, decimalSeparator, value) || !std::isfinite(value)) return "null";
    // The printed text is preferred over the parsed value because it keeps its digits: with ',' as
    // separator "1,50" becomes 1.50, not 1.5.
    std::string dotted(text);
    if (decimalSeparator != '.')
        for (char& c : dotted)
            if (c == decimalSeparator) c = '.';
    if (isJsonNumber(dotted)) return dotted;
    // Reached by text that parsed but breaks JSON's grammar; to_chars writes the shortest digits
    // that read back as the same double, with '.' in any locale.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string TopicLevel(std::string_view name) {
    std::string level(name);
    for (char& c : level)
        if (c == '+' || c == '#') c = '_';
    return level;
}

void FormatRecord(std::string& out, PublishFormat format, const PublishedChannel& c,
                  const PublishedRecord& r) {
    out.clear();
    if (format == PublishFormat::influx) {
        out += "tessarin";
        appendCommonTags(out, c);
        out += ",function=";
        appendInt(out, c.function);
        out += ",offset=";
        appendInt(out, c.offset);
        out += ",type=";
        appendTag(out, c.type);
        if (!c.unit.empty()) {
            out += ",unit=";
            appendTag(out, c.unit);
        }
        out += ' ';
        const std::string value = JsonNumber(r.text, c.decimalSeparator);
        // A field cannot be null in line protocol, so value and its comma are left out together;
        // record, text and historical still make a valid line.
        if (value != "null") {
            out += "value=";
            out += value;
            out += ',';
        }
        out += "record=";
        appendInt(out, r.number);
        out += "i,text=";
        appendFieldString(out, r.text);
        out += r.historical ? ",historical=true " : ",historical=false ";
        appendInt(out, UtcNanoseconds(r.time));
        return;
    }
    // Unlike the tags above, an empty device or unit is still written here, as "", so each JSON
    // record has the same keys; a value that is no number is null.
    out += "{\"channel\":";
    appendJsonString(out, c.name);
    out += ",\"record\":";
    appendInt(out, r.number);
    out += ",\"time\":\"";
    out += UtcIsoTime(r.time);
    out += "\",\"value\":";
    out += JsonNumber(r.text, c.decimalSeparator);
    out += ",\"text\":";
    appendJsonString(out, r.text);
    out += ",\"device\":";
    appendJsonString(out, c.device);
    out += ",\"slave\":";
    appendInt(out, c.slave);
    out += ",\"function\":";
    appendInt(out, c.function);
    out += ",\"offset\":";
    appendInt(out, c.offset);
    out += ",\"type\":";
    appendJsonString(out, c.type);
    out += ",\"unit\":";
    appendJsonString(out, c.unit);
    out += r.historical ? ",\"historical\":true}" : ",\"historical\":false}";
}

void FormatError(std::string& out, PublishFormat format, const PublishedChannel& c, double time,
                 std::string_view text) {
    out.clear();
    if (format == PublishFormat::influx) {
        // Error lines get their own measurement, so their text field does not mix with that of
        // records under the same channel tags.
        out += "tessarin_error";
        appendCommonTags(out, c);
        out += " text=";
        appendFieldString(out, text);
        out += ' ';
        appendInt(out, UtcNanoseconds(time));
        return;
    }
    out += "{\"channel\":";
    appendJsonString(out, c.name);
    out += ",\"time\":\"";
    out += UtcIsoTime(time);
    out += "\",\"text\":";
    appendJsonString(out, text);
    out += '}';
}

}  // namespace tessarin
