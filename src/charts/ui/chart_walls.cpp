#include "charts/ui/chart_walls.h"

namespace tessarin {

ChartWalls::ChartWalls(QCustomPlot* plot) : QCPLayerable(plot, QStringLiteral("background")) {}

QRect ChartWalls::frame() const {
    QCPAxisRect* r = mParentPlot->axisRect();
    const QRect inner = r->rect();
    return inner.adjusted(-r->axis(QCPAxis::atLeft)->offset(), -r->axis(QCPAxis::atTop)->offset(),
                          r->axis(QCPAxis::atRight)->offset(),
                          r->axis(QCPAxis::atBottom)->offset());
}

void ChartWalls::applyDefaultAntialiasingHint(QCPPainter* painter) const {
    painter->setAntialiasing(false);
}

void ChartWalls::draw(QCPPainter* painter) {
    painter->setPen(QPen(colour_, 1));
    painter->setBrush(Qt::NoBrush);
    // An outline of a QRect lies one pixel beyond its right and bottom edges.
    painter->drawRect(frame().adjusted(0, 0, -1, -1));
}

}  // namespace tessarin
