#pragma once
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "charts/series_store.h"
#include "charts/zoom_file.h"

namespace tessarin {

class ChartView;

// Everything a chart shows besides its points: what our chart files keep.
struct ChartPageState {
    QString leftTitle;
    std::string leftFormat = "#,#";
    double leftIncrement = 1;
    std::string bottomFormat;
    uint32_t background = 0;
    uint32_t axisColour = 0xFFFFFF;
    uint32_t gridColour = 0x004000;
    ZoomRanges ranges;
    bool autoScale = true;
    bool legendVisible = true;
    std::vector<bool> seriesVisible;  // per series of the chart, in order
};

ChartPageState captureState(const ChartView& view);
// Applies state to a view already showing the chart's series.
void applyState(ChartView& view, const ChartPageState& state);

// The view's zoom from and into a key-value file (see zoom_file.h); false with the sentence
// for the user in error, the view unchanged.
bool loadViewZoom(ChartView& view, const std::string& file, char decimalSeparator, QString& error);
bool saveViewZoom(const ChartView& view, const std::string& file, char decimalSeparator,
                  QString& error);

}  // namespace tessarin
