/*
 * Copies a view's settings into a plain state and back, and moves the visible ranges between a
 * view and a zoom file. In both structures the left axis is the view's yAxis and the bottom axis
 * its xAxis. Visibility is matched to series by position, so a state fits only a view with the
 * same series in the same order.
 */
#include "charts/ui/chart_page_state.h"

#include "charts/ui/chart_view.h"

namespace tessarin {

// The view must have taken in its window's current series, as refresh does; a series it has no
// plottable for is recorded as hidden.
ChartPageState captureState(const ChartView& view) {
    ChartPageState s;
    s.leftTitle = view.yAxis->label();
    s.leftFormat = view.leftFormat();
    s.leftIncrement = view.leftIncrement();
    s.bottomFormat = view.bottomFormat();
    s.background = view.backgroundColour();
    s.axisColour = view.axisColour();
    s.gridColour = view.gridColour();
    s.ranges = {view.yAxis->range().lower, view.yAxis->range().upper, view.xAxis->range().lower,
                view.xAxis->range().upper};
    s.autoScale = view.autoScale();
    s.legendVisible = view.legendShown();
    if (const ChartWindow* w = view.chartWindow())
        for (const auto& series : w->series)
            s.seriesVisible.push_back(view.seriesVisible(series.get()));
    return s;
}

void applyState(ChartView& view, const ChartPageState& s) {
    view.yAxis->setLabel(s.leftTitle);
    view.setLeftFormat(s.leftFormat, s.leftIncrement);
    view.setBottomFormat(s.bottomFormat);
    view.setColours(s.background, s.axisColour, s.gridColour);
    view.setLegendShown(s.legendVisible);
    // setSeriesVisible first brings the view in line with its window, so this works before the
    // first redraw. Series beyond the end of the list keep their visibility.
    if (const ChartWindow* w = view.chartWindow())
        for (size_t i = 0; i < w->series.size() && i < s.seriesVisible.size(); ++i)
            view.setSeriesVisible(w->series[i].get(), s.seriesVisible[i]);
    // setRanges also ends automatic scaling, so the stored ranges are applied only when it was
    // off.
    if (s.autoScale)
        view.setAutoScale(true);
    else
        view.setRanges({s.ranges.leftMin, s.ranges.leftMax},
                       {s.ranges.bottomMin, s.ranges.bottomMax});
    view.refresh();
}

bool loadViewZoom(ChartView& view, const std::string& file, char decimalSeparator, QString& error) {
    ZoomRanges r;
    std::string why;
    // The ranges reach the view only on success, so a failed load leaves its zoom as it was.
    if (LoadZoom(file, decimalSeparator, r, why) != ZoomFileResult::ok) {
        error = QString::fromStdString(why);
        return false;
    }
    view.setRanges({r.leftMin, r.leftMax}, {r.bottomMin, r.bottomMax});
    return true;
}

bool saveViewZoom(const ChartView& view, const std::string& file, char decimalSeparator,
                  QString& error) {
    const ZoomRanges r{view.yAxis->range().lower, view.yAxis->range().upper,
                       view.xAxis->range().lower, view.xAxis->range().upper};
    std::string why;
    if (SaveZoom(file, decimalSeparator, r, why) == ZoomFileResult::ok) return true;
    error = QString::fromStdString(why);
    return false;
}

}  // namespace tessarin
