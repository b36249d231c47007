#pragma once
#include <qcustomplot.h>

#include "charts/chart_series.h"
#include "charts/reduced_columns.h"

namespace tessarin {

// Draws a ChartSeries of the core where it lies: no copy of its points. Per pixel column
// only the extent of the points there is drawn (see column_reduction.h), read from the
// series' min/max summary, so a redraw costs the columns, not the points. Each segment takes the
// colour of the point it ends in. On screen the pixels are written into the chart's image
// (PixelLines); exports and printing paint through QPainter.
class SeriesPlottable : public QCPAbstractPlottable {
    Q_OBJECT
public:
    SeriesPlottable(QCPAxis* keyAxis, QCPAxis* valueAxis, const ChartSeries* series);

    const ChartSeries* series() const { return series_; }
    // Off: every segment is drawn as it is (for comparison; slow for big series).
    void setReduction(bool on) { reduction_ = on; }
    // Pixels by which the line is moved right and up in the 3D look.
    void setDepthOffset(QPointF offset) { depthOffset_ = offset; }
    QPointF depthOffset() const { return depthOffset_; }
    // Where the far edge of the ribbon behind the line lies, from the line (none: no ribbon).
    void setRibbonOffset(QPointF offset) { ribbonOffset_ = offset; }
    QColor seriesColour() const;

    double selectTest(const QPointF& pos, bool onlySelectable,
                      QVariant* details = nullptr) const override;
    QCPRange getKeyRange(bool& foundRange,
                         QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    // What is known of the points [0, size) while the series only grows at its end.
    struct TailCache {
        size_t size = 0;
        double lastX = 0;
        // The points from where a look at the series must go on (0: all again).
        size_t resumeAt(const ChartSeries& s) const {
            return size > 0 && s.size() >= size && s.x(size - 1) == lastX ? size : 0;
        }
        void seen(const ChartSeries& s) {
            size = s.size();
            lastX = s.empty() ? 0 : s.x(size - 1);
        }
    };
    struct ColourCache : TailCache {
        std::vector<size_t> changes;
    };
    const std::vector<size_t>& colourChanges() const;

    const ChartSeries* series_;
    bool reduction_ = true;
    void drawLine(QCPPainter* painter, QPointF offset, bool far);

    QPointF depthOffset_;
    QPointF ribbonOffset_;
    mutable ColourCache colourCache_;
    // The last columns of the line and of the ribbon's far edge, for the next redraw.
    ReducedColumns columns_[2];
};

// A 0x00BBGGRR colour as Qt's.
inline QColor colourFromBgr(uint32_t bgr) {
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}
inline uint32_t bgrFromColour(const QColor& c) {
    return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}

}  // namespace tessarin
