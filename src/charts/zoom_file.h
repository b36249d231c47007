#pragma once
#include <string>

namespace tessarin {

// The four axis ranges a chart keeps in a key-value file ("LeftMin", "LeftMax",
// "BottomMin", "BottomMax"; bottom values are date-times), as general numbers of up to
// 15 significant digits with the user's decimal separator.
struct ZoomRanges {
    double leftMin = 0;
    double leftMax = 0;
    double bottomMin = 0;
    double bottomMax = 0;
};

enum class ZoomFileResult { ok, fileOpenError, conversionError, writeError };

// An empty or missing key reads as 0. On any failure out stays as it was and error says why.
ZoomFileResult LoadZoom(const std::string& path, char decimalSeparator, ZoomRanges& out,
                        std::string& error);
// Replaces or appends the four keys, keeping every other line; the file must exist.
ZoomFileResult SaveZoom(const std::string& path, char decimalSeparator, const ZoomRanges& ranges,
                        std::string& error);

// Follow-last-value window around the newest point (x, y): a vertical step d by the value
// format index ("0" 1, "1" 0.1 ... "4" 0.0001, anything else 1) and the read interval as
// days rounded to 10 decimals (w); left [y - 2d, y + 2d], bottom [x - 6w, x + 6w].
ZoomRanges FollowLastValue(double x, double y, const std::string& valueFormatIndex,
                           double readIntervalMs);

}  // namespace tessarin
