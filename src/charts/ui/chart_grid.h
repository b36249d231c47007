#pragma once
#include <qcustomplot.h>

namespace tessarin {

// The grid lines of the bottom and left axes, where and in the pens their QCPGrid would draw
// them (those stay hidden). A solid one-pixel grid on the screen's image is written straight
// into its pixels: through QPainter each long line is stroked pixel by pixel, a tenth of a
// live redraw.
class ChartGrid : public QCPLayerable {
    Q_OBJECT
public:
    ChartGrid(QCustomPlot* plot, QCPAxis* bottom, QCPAxis* left);

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;

private:
    QCPAxis* bottom_;
    QCPAxis* left_;
};

}  // namespace tessarin
