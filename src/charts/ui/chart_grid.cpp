/*
 * Draws the grid lines of two axes in place of QCustomPlot's own grids, which the constructor
 * hides. Pens and tick positions still come from those axes at each draw, so changing a grid's pen
 * there takes effect here. Each line goes either straight into the image's pixels or through
 * QPainter.
 */
#include "charts/ui/chart_grid.h"

#include <optional>

#include "charts/ui/pixel_lines.h"

namespace tessarin {

ChartGrid::ChartGrid(QCustomPlot* plot, QCPAxis* bottom, QCPAxis* left)
    : QCPLayerable(plot, QStringLiteral("grid")), bottom_(bottom), left_(left) {
    bottom_->grid()->setVisible(false);
    left_->grid()->setVisible(false);
}

void ChartGrid::applyDefaultAntialiasingHint(QCPPainter* painter) const {
    painter->setAntialiasing(false);
}

void ChartGrid::draw(QCPPainter* painter) {
    const QRect r = bottom_->axisRect()->rect();
    for (QCPAxis* axis : {bottom_, left_}) {
        const QPen pen = axis->grid()->pen();
        if (pen.style() == Qt::NoPen) continue;
        const bool vertical = axis->orientation() == Qt::Horizontal;
        std::optional<PixelLines> pixels;
        // Thicker, dashed or translucent pens and vector output such as PDF leave pixels empty,
        // and the lines then go through drawLine.
        if (pen.style() == Qt::SolidLine && pen.widthF() <= 1 && pen.color().alpha() == 255 &&
            !painter->modes().testFlag(QCPPainter::pmVectorized)) {
            pixels = PixelLines::onto(painter);
            // The direct path is kept only if the painter's coordinates are the image's own
            // pixels.
            if (pixels && !pixels->toDevice().isIdentity()) pixels.reset();
        }
        if (pixels) pixels->setColour(pen.color().rgb());
        painter->setPen(pen);
        for (double tick : axis->tickVector()) {
            // Where QCPGrid puts its lines: the rounded pixel, from edge to edge.
            const int at = qRound(axis->coordToPixel(tick));
            const QLine line =
                vertical ? QLine(at, r.bottom(), at, r.top()) : QLine(r.left(), at, r.right(), at);
            if (pixels)  // a pixel's centre lands in that pixel
                pixels->line(line.x1() + 0.5, line.y1() + 0.5, line.x2() + 0.5, line.y2() + 0.5);
            else
                painter->drawLine(line);
        }
    }
}

}  // namespace tessarin
