#include "charts/live_key_range.h"

namespace tessarin {

namespace {
// Room left for growth, as a share of the data's span: a new range, and so a full redraw of
// a live chart, about once per this share of its history.
constexpr double kRoom = 1.0 / 64;
}  // namespace

KeyRange followKeyRange(const KeyRange* last, KeyRange fit) {
    if (!last || last->lower != fit.lower || fit.upper <= fit.lower) return fit;
    const double span = fit.upper - fit.lower;
    if (fit.upper <= last->upper) {
        // Kept while the data fills most of it; data cut back is fitted anew.
        return span * (1 + 2 * kRoom) >= last->upper - last->lower ? *last : fit;
    }
    // Grown at its end: live data.
    return {fit.lower, fit.lower + span * (1 + kRoom)};
}

}  // namespace tessarin
