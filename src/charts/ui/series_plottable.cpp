#include "charts/ui/series_plottable.h"

#include <algorithm>
#include <cmath>

#include "charts/column_reduction.h"

namespace tessarin {

SeriesPlottable::SeriesPlottable(QCPAxis* keyAxis, QCPAxis* valueAxis, const ChartSeries* series)
    : QCPAbstractPlottable(keyAxis, valueAxis), series_(series) {
    setName(QString::fromStdString(series->title()));
    setSelectable(QCP::stNone);
    setAntialiased(false);
}

QColor SeriesPlottable::seriesColour() const {
    return colourFromBgr(series_->colour());
}

double SeriesPlottable::selectTest(const QPointF&, bool, QVariant*) const {
    return -1;
}

QCPRange SeriesPlottable::getKeyRange(bool& foundRange, QCP::SignDomain) const {
    foundRange = !series_->empty();
    if (!foundRange) return {};
    return {series_->x(0), series_->x(series_->size() - 1)};
}

QCPRange SeriesPlottable::getValueRange(bool& foundRange, QCP::SignDomain,
                                        const QCPRange& inKeyRange) const {
    const size_t n = series_->size();
    foundRange = n > 0;
    if (n == 0) return {};
    const double* y = series_->yData();
    if (inKeyRange != QCPRange()) {
        const IndexRange r = visibleIndexRange(*series_, inKeyRange.lower, inKeyRange.upper);
        const auto [lo, hi] = std::minmax_element(y + r.begin, y + r.end);
        return {*lo, *hi};
    }
    // Live series grow at their end: only the new tail is scanned while the old last point
    // stays where it was (a point inserted further back moves it, and all is scanned again).
    const size_t from = cache_.resumeAt(*series_);
    if (from == 0) cache_.minY = cache_.maxY = y[0];
    for (size_t i = from; i < n; ++i) {
        cache_.minY = y[i] < cache_.minY ? y[i] : cache_.minY;
        cache_.maxY = y[i] > cache_.maxY ? y[i] : cache_.maxY;
    }
    cache_.seen(*series_);
    return {cache_.minY, cache_.maxY};
}

const std::vector<size_t>& SeriesPlottable::colourChanges() const {
    const size_t from = colourCache_.resumeAt(*series_);
    if (from == 0) colourCache_.changes.clear();
    findColourChanges(*series_, from, colourCache_.changes);
    colourCache_.seen(*series_);
    return colourCache_.changes;
}

void SeriesPlottable::draw(QCPPainter* painter) {
    // The 3D look: the line once more behind, darker, as the far edge of a ribbon.
    if (!ribbonOffset_.isNull()) drawLine(painter, depthOffset_ + ribbonOffset_, true);
    drawLine(painter, depthOffset_, false);
}

void SeriesPlottable::drawLine(QCPPainter* painter, QPointF offset, bool far) {
    QCPAxis* keyAxis = mKeyAxis.data();
    QCPAxis* valueAxis = mValueAxis.data();
    if (!keyAxis || !valueAxis || series_->empty()) return;
    const QCPRange keys = keyAxis->range();
    const IndexRange range = visibleIndexRange(*series_, keys.lower, keys.upper);
    if (range.begin >= range.end) return;

    // Linear maps from data to pixels, taken from the axes once.
    const double x0 = keyAxis->coordToPixel(keys.lower);
    const double xScale = (keyAxis->coordToPixel(keys.upper) - x0) / keys.size();
    const QCPRange values = valueAxis->range();
    const double y0 = valueAxis->coordToPixel(values.lower);
    const double yScale = (valueAxis->coordToPixel(values.upper) - y0) / values.size();
    const double dx = offset.x(), dy = -offset.y();
    auto px = [&](double x) { return x0 + (x - keys.lower) * xScale + dx; };
    auto py = [&](double y) { return y0 + (y - values.lower) * yScale + dy; };

    QVector<QLineF> lines;
    uint32_t batchColour = 0;
    bool haveBatch = false;
    QPen pen = mPen;
    pen.setCosmetic(true);
    auto flush = [&] {
        if (lines.isEmpty()) return;
        pen.setColor(far ? colourFromBgr(batchColour).darker(220) : colourFromBgr(batchColour));
        painter->setPen(pen);
        painter->drawLines(lines);
        lines.clear();
    };
    auto colourFor = [&](uint32_t c) {
        if (haveBatch && c == batchColour) return;
        flush();
        batchColour = c;
        haveBatch = true;
    };

    const double* xs = series_->xData();
    const double* ys = series_->yData();
    const size_t points = range.end - range.begin;
    const double columns = std::abs(xScale * keys.size());
    painter->setAntialiasing(antialiased() && double(points) < columns);
    if (!reduction_) {
        for (size_t i = range.begin + 1; i < range.end; ++i) {
            colourFor(series_->pointColour(i));
            lines.append(QLineF(px(xs[i - 1]), py(ys[i - 1]), px(xs[i]), py(ys[i])));
        }
        if (points == 1) {
            colourFor(series_->pointColour(range.begin));
            const QPointF p(px(xs[range.begin]), py(ys[range.begin]));
            lines.append(QLineF(p, p));
        }
        flush();
        return;
    }
    if (xScale <= 0) return;  // a reversed or collapsed key axis is not drawn
    lines.reserve(int(std::min<double>(columns * 2 + 8, double(points) * 2)));
    bool havePrevious = false;
    QPointF previous;
    // Columns are the pixels an aliased line lands in: pixel k covers [k, k + 1).
    const double origin = keys.lower - (x0 + dx) / xScale;
    reduceToColumns(*series_, range, origin, xScale, colourChanges(), [&](const ColumnRun& run) {
        colourFor(run.colour);
        const QPointF first(px(xs[run.first]), py(ys[run.first]));
        if (havePrevious)
            lines.append(QLineF(previous, first));
        else if (run.first == run.last)
            lines.append(QLineF(first, first));
        if (run.first != run.last) {
            const double x = std::floor(first.x());
            lines.append(QLineF(x, py(run.minY), x, py(run.maxY)));
        }
        previous = QPointF(px(xs[run.last]), py(ys[run.last]));
        havePrevious = true;
    });
    flush();
}

void SeriesPlottable::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const {
    painter->setPen(QPen(seriesColour(), 2));
    painter->drawLine(QLineF(rect.left(), rect.center().y(), rect.right(), rect.center().y()));
}

}  // namespace tessarin
