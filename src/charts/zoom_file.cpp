/*
 * Reads and writes the ranges of a chart's left and bottom axes as four numbers in a key-value
 * file, and works out ranges around a newest point. Loading and saving both go through the key
 * list and field(), and report failure by a result code with a message in error.
 */
#include "charts/zoom_file.h"

#include "acquisition/date_time.h"
#include "charts/axis_labels.h"
#include "config/key_value_file.h"

namespace tessarin {

namespace {

// In the same order as the pointers in field(), as one index serves both.
constexpr const char* kKeys[4] = {"LeftMin", "LeftMax", "BottomMin", "BottomMax"};

double* field(ZoomRanges& r, int i) {
    double* fields[4] = {&r.leftMin, &r.leftMax, &r.bottomMin, &r.bottomMax};
    return fields[i];
}

}  // namespace

ZoomFileResult LoadZoom(const std::string& path, char decimalSeparator, ZoomRanges& out,
                        std::string& error) {
    KeyValueFile file;
    if (!KeyValueFile::fileExists(path) || !file.load(path)) {
        error = "Cannot open file \"" + path + "\".";
        return ZoomFileResult::fileOpenError;
    }
    // Filled apart from out, so that a bad number leaves the caller's ranges as they were. A key
    // with empty text keeps the default of ZoomRanges, not the value out held.
    ZoomRanges read;
    for (int i = 0; i < 4; ++i) {
        const std::string text = file.get(kKeys[i]);
        if (text.empty()) continue;
        if (!parseNumber(text, decimalSeparator, *field(read, i))) {
            error = "'" + text + "' is not a valid floating point value (" + kKeys[i] + ").";
            return ZoomFileResult::conversionError;
        }
    }
    out = read;
    return ZoomFileResult::ok;
}

ZoomFileResult SaveZoom(const std::string& path, char decimalSeparator, const ZoomRanges& ranges,
                        std::string& error) {
    KeyValueFile file;
    if (!KeyValueFile::fileExists(path) || !file.load(path)) {
        error = "Cannot open file \"" + path + "\".";
        return ZoomFileResult::fileOpenError;
    }
    // field() needs a ranges object it can hand out writable pointers to, hence the copy.
    ZoomRanges copy = ranges;
    for (int i = 0; i < 4; ++i)
        file.set(kKeys[i], formatNumberPicture(*field(copy, i), "", decimalSeparator));
    if (!file.save(path)) {
        error = "Cannot write file \"" + path + "\".";
        return ZoomFileResult::writeError;
    }
    return ZoomFileResult::ok;
}

// Spans two value steps and six read intervals to each side of the point. With format index "2"
// and y = 5 the left axis runs from 4.98 to 5.02; an unknown index counts as a step of 1. X is in
// days, so the interval is converted from milliseconds.
ZoomRanges FollowLastValue(double x, double y, const std::string& valueFormatIndex,
                           double readIntervalMs) {
    static const std::string indices[] = {"0", "1", "2", "3", "4"};
    static const double steps[] = {1, 0.1, 0.01, 0.001, 0.0001};
    double d = 1;
    for (int i = 0; i < 5; ++i)
        if (valueFormatIndex == indices[i]) d = steps[i];
    const double w = roundDays10(readIntervalMs / 86'400'000.0);
    return {y - 2 * d, y + 2 * d, x - 6 * w, x + 6 * w};
}

}  // namespace tessarin
