/*
 * Turns the text of a data-log file into a DataLogImport. Three header lines are taken first, and
 * a missing one or a bad format index returns before any record is parsed. The records then go
 * piece by piece into arrays sized for one point per line, which are cut to the points found. If
 * lines were skipped, a second pass locates the first of them.
 */
#include "charts/data_log_import.h"

#include <charconv>

#include "charts/text_lines.h"

namespace tessarin {

namespace {

// Moves at past the line feed, or to the end of the text when there is none: "a\r\nb" from 0 gives
// "a" and at 3, then "b" and at 4.
std::string_view lineAt(std::string_view text, size_t& at) {
    const size_t nl = text.find('\n', at);
    std::string_view line = text.substr(at, nl == std::string_view::npos ? text.npos : nl - at);
    at = nl == std::string_view::npos ? text.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool parseWholeNumber(std::string_view s, int& out) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    // from_chars takes no plus sign.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // Text left after the number is refused: "12x" gives false, although out already holds 12.
    return !s.empty() && ec == std::errc() && ptr == s.data() + s.size();
}

// Line number of the first record line that gives no point.
size_t firstBadRecordLine(std::string_view records, char decimalSeparator) {
    size_t at = 0, line = 3;
    while (at < records.size()) {
        const size_t start = at;
        lineAt(records, at);
        ++line;
        double x, y;
        size_t skipped = 0;
        parseRecords(records.substr(start, at - start), decimalSeparator, &x, &y, skipped);
        if (skipped) return line;
    }
    return 0;
}

}  // namespace

DataLogImport ImportDataLog(std::string_view text, char decimalSeparator,
                            const std::function<void(double)>& progress, size_t pieceBytes) {
    DataLogImport out;
    size_t at = 0;
    std::string_view header[3];
    for (int i = 0; i < 3; ++i) {
        if (at >= text.size()) {
            out.status = DataLogImport::Status::tooFewLines;
            return out;
        }
        header[i] = lineAt(text, at);
    }
    if (!parseWholeNumber(header[2], out.valueFormatIndex)) {
        out.status = DataLogImport::Status::badFormatIndex;
        return out;
    }
    out.seriesName = header[0];
    out.axisTitle = header[1];
    const std::string_view records = text.substr(at);
    const std::vector<std::string_view> pieces = splitAtLines(records, pieceBytes);
    out.points.x.resize(countLines(records));
    out.points.y.resize(out.points.x.size());
    size_t n = 0, done = 0;
    for (std::string_view piece : pieces) {
        size_t skipped = 0;
        // Writing from offset n keeps the points contiguous across pieces, even after skipped
        // lines.
        n += parseRecords(piece, decimalSeparator, out.points.x.data() + n, out.points.y.data() + n,
                          skipped);
        out.points.skippedLines += skipped;
        done += piece.size();
        if (progress) progress(records.empty() ? 1.0 : double(done) / double(records.size()));
    }
    out.points.x.resize(n);
    out.points.y.resize(n);
    // Parsing line by line again is paid for only when something was skipped.
    if (out.points.skippedLines) out.firstBadLine = firstBadRecordLine(records, decimalSeparator);
    return out;
}

std::string importAxisFormat(int index) {
    static const char* formats[] = {"0", "0.0", "0.00", "0.000", "0.0000"};
    return index >= 0 && index < 5 ? formats[index] : "";
}

// Entries pair with those of importAxisFormat by index: 2 gives "0.00" there and 0.01 here.
double importAxisIncrement(int index) {
    static const double steps[] = {1, 0.1, 0.01, 0.001, 0.0001};
    return index >= 0 && index < 5 ? steps[index] : 1;
}

}  // namespace tessarin
