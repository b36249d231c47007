#pragma once
#include <qcustomplot.h>

#include "charts/chart_series.h"

namespace tessarin {

// Draws a ChartSeries of the core where it lies: no copy of its points. Per pixel column
// only the extent of the points there is drawn (see column_reduction.h), so a redraw costs
// the columns and one scan of the visible points. Each segment takes the colour of the
// point it ends in.
class SeriesPlottable : public QCPAbstractPlottable {
    Q_OBJECT
public:
    SeriesPlottable(QCPAxis* keyAxis, QCPAxis* valueAxis, const ChartSeries* series);

    const ChartSeries* series() const { return series_; }
    // Off: every segment is drawn as it is (for comparison; slow for big series).
    void setReduction(bool on) { reduction_ = on; }
    // Pixels by which the line is moved right and up in the 3D look.
    void setDepthOffset(QPointF offset) { depthOffset_ = offset; }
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
    struct ValueCache {
        size_t size = 0;
        double lastX = 0;
        double minY = 0;
        double maxY = 0;
    };

    const ChartSeries* series_;
    bool reduction_ = true;
    QPointF depthOffset_;
    mutable ValueCache cache_;
};

// A 0x00BBGGRR colour as Qt's.
inline QColor colourFromBgr(uint32_t bgr) {
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}
inline uint32_t bgrFromColour(const QColor& c) {
    return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}

}  // namespace tessarin
