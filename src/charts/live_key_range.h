#pragma once

namespace tessarin {

// A range of X (days) as an axis shows it.
struct KeyRange {
    double lower = 0;
    double upper = 0;
    bool operator==(const KeyRange&) const = default;
};

// The X range an automatically scaled chart shows for data spanning fit, given the range it
// showed at its last fit. While the data only grows at its end the range stays exactly as it
// was, bit for bit, so that every pixel column keeps its points and a redraw redoes only the
// last ones; once the data outgrows it, the new range leaves room for a little more growth.
// Data that did not grow at its end (a file, a new selection) is fitted exactly.
KeyRange followKeyRange(const KeyRange* last, KeyRange fit);

}  // namespace tessarin
