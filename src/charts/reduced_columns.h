#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "charts/column_reduction.h"

namespace tessarin {

// The column runs of one series for the last view it was drawn in, kept for the next
// redraw. A live chart's view moves a little at each redraw while its series grows at the
// end, so most column ends move by a point or two: a column's extent is then the last one's
// corrected by the points that came in or went out at its ends, and only a column that lost
// one of its extremes is looked up in the series' summary again. Such a redraw reads the
// values near the column ends only, where a full reduction reads a block of values at each.
// A view that stayed exactly as it was keeps every column but the last as it is.
class ReducedColumns {
public:
    // The runs reduceToColumns gives for the same arguments.
    const std::vector<ColumnRun>& reduce(const ChartSeries& series, IndexRange range, double lower,
                                         double pixelsPerUnit,
                                         const std::vector<size_t>& colourChanges);
    // Columns of the last reduce whose extent came from the summary, not from the last one.
    size_t lookedUp() const { return lookedUp_; }

private:
    void reuse(const ChartSeries& series, IndexRange range, double lower, double pixelsPerUnit);

    uint64_t shape_ = 0;      // of the series the runs are of; 0: none
    bool oneColour_ = false;  // the runs split no column by colour
    std::vector<ColumnRun> runs_, previous_;
    double lower_ = 0, pixelsPerUnit_ = 0;  // of the view the runs are for
    size_t end_ = 0;                        // of the range the runs are for
    size_t lookedUp_ = 0;
};

}  // namespace tessarin
