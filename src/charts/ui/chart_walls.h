#pragma once
#include <qcustomplot.h>

namespace tessarin {

// The frame of the plot: the back wall's edges, its right wall included. The axes keep a
// gap of 1 % of the frame at each end, so the frame reaches past them.
class ChartWalls : public QCPLayerable {
    Q_OBJECT
public:
    explicit ChartWalls(QCustomPlot* plot);

    void setColour(const QColor& colour) { colour_ = colour; }
    QColor colour() const { return colour_; }
    // The rectangle of the frame: the axis rectangle and the axes' offsets around it.
    QRect frame() const;

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;

private:
    QColor colour_ = Qt::gray;
};

}  // namespace tessarin
