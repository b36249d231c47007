#include "charts/ui/series_plottable.h"

#include <algorithm>
#include <cmath>

#include "charts/column_reduction.h"
#include "charts/reduced_columns.h"
#include "charts/ui/pixel_lines.h"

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
    // From the series' summary: the same cost after a week of history as after a minute.
    IndexRange r{0, series_->size()};
    if (inKeyRange != QCPRange())
        r = visibleIndexRange(*series_, inKeyRange.lower, inKeyRange.upper);
    const MinMax extent = series_->valueRange(r.begin, r.end);
    foundRange = !std::isnan(extent.min);
    if (!foundRange) return {};
    return {extent.min, extent.max};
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

namespace {

// From data to pixels: x to (x - originX) * scaleX, so that a point's column is the floor of
// its pixel X as the reduction counts columns, and y alike.
struct PixelMap {
    double originX, scaleX, originY, scaleY;
    QPointF at(double x, double y) const {
        return {(x - originX) * scaleX, (y - originY) * scaleY};
    }
};

// Segments batched per colour for a QPainter: exports, printing, vector pictures.
class PainterLines {
public:
    PainterLines(QCPPainter* painter, QPen pen, bool far)
        : painter_(painter), pen_(std::move(pen)), far_(far) {
        pen_.setCosmetic(true);
    }
    ~PainterLines() { flush(); }
    void setColour(uint32_t bgr) {
        if (haveColour_ && bgr == colour_) return;
        flush();
        colour_ = bgr;
        haveColour_ = true;
    }
    void reserve(double n) { lines_.reserve(int(std::min(n, 1e6))); }
    void line(QPointF a, QPointF b) { lines_.append(QLineF(a, b)); }
    void joinAndSpan(QPointF a, QPointF b, double y0, double y1) {
        line(a, b);
        vertical(b.x(), y0, y1);
    }
    // The aliased raster engine puts x in pixel floor(x).
    void vertical(double x, double y0, double y1) {
        x = std::floor(x);
        lines_.append(QLineF(x, y0, x, y1));
    }

private:
    void flush() {
        if (lines_.isEmpty()) return;
        const QColor c = colourFromBgr(colour_);
        pen_.setColor(far_ ? c.darker(220) : c);
        painter_->setPen(pen_);
        painter_->drawLines(lines_);
        lines_.clear();
    }
    QCPPainter* painter_;
    QPen pen_;
    bool far_;
    QVector<QLineF> lines_;
    uint32_t colour_ = 0;
    bool haveColour_ = false;
};

// Segments written into the image the painter paints on: the screen's redraws.
class ImageLines {
public:
    ImageLines(PixelLines lines, bool far) : lines_(lines), far_(far) {}
    void setColour(uint32_t bgr) {
        if (haveColour_ && bgr == colour_) return;
        colour_ = bgr;
        haveColour_ = true;
        const QColor c = colourFromBgr(bgr);
        lines_.setColour((far_ ? c.darker(220) : c).rgb());
    }
    void reserve(double) {}
    void line(QPointF a, QPointF b) { lines_.line(a.x(), a.y(), b.x(), b.y()); }
    void vertical(double x, double y0, double y1) { lines_.line(x, y0, x, y1); }
    void joinAndSpan(QPointF a, QPointF b, double y0, double y1) {
        lines_.lineThenSpan(a.x(), a.y(), b.x(), b.y(), y0, y1);
    }

private:
    PixelLines lines_;
    bool far_;
    uint32_t colour_ = 0;
    bool haveColour_ = false;
};

// Each segment takes the colour of the point it ends in. With the reduction, the points of
// one column and colour are drawn as their vertical extent, joined to the columns around.
// exactEnds: the first and last runs are drawn point by point. A painter's rasteriser puts
// points a hair left of a column's edge into the next column, so the ends of an edge column,
// whose own pixels the clip or the axis hide, may show beside it.
template <typename Lines>
void traceSeries(const ChartSeries& s, IndexRange range, const PixelMap& map,
                 const std::vector<ColumnRun>* runs, Lines& lines, bool exactEnds) {
    const double* xs = s.xData();
    const double* ys = s.yData();
    if (!runs) {
        for (size_t i = range.begin + 1; i < range.end; ++i) {
            lines.setColour(s.pointColour(i));
            lines.line(map.at(xs[i - 1], ys[i - 1]), map.at(xs[i], ys[i]));
        }
        if (range.end - range.begin == 1) {
            lines.setColour(s.pointColour(range.begin));
            const QPointF p = map.at(xs[range.begin], ys[range.begin]);
            lines.line(p, p);
        }
        return;
    }
    bool havePrevious = false;
    QPointF previous;
    for (const ColumnRun& run : *runs) {
        lines.setColour(run.colour);
        const QPointF first = map.at(run.firstX, run.firstY);
        if (exactEnds && (&run == &runs->front() || &run == &runs->back())) {
            QPointF from = havePrevious ? previous : first;
            for (size_t k = run.first; k <= run.last; ++k) {
                const QPointF to = map.at(xs[k], ys[k]);
                lines.line(from, to);
                from = to;
            }
        } else if (run.first == run.last) {
            lines.line(havePrevious ? previous : first, first);
        } else {
            const double lo = map.at(0, run.minY).y(), hi = map.at(0, run.maxY).y();
            if (havePrevious)
                lines.joinAndSpan(previous, first, lo, hi);
            else
                lines.vertical(first.x(), lo, hi);
        }
        previous = map.at(run.lastX, run.lastY);
        havePrevious = true;
    }
}

}  // namespace

void SeriesPlottable::drawLine(QCPPainter* painter, QPointF offset, bool far) {
    QCPAxis* keyAxis = mKeyAxis.data();
    QCPAxis* valueAxis = mValueAxis.data();
    if (!keyAxis || !valueAxis || series_->empty()) return;
    const QCPRange keys = keyAxis->range();
    const IndexRange range = visibleIndexRange(*series_, keys.lower, keys.upper);
    if (range.begin >= range.end) return;

    // On a screen's image the segments are written straight into its pixels, in device
    // pixels; elsewhere (exports, printing, a wide pen) through the painter.
    std::optional<PixelLines> pixels;
    if (!painter->modes().testFlag(QCPPainter::pmVectorized) && mPen.widthF() <= 1 &&
        !antialiased())
        pixels = PixelLines::onto(painter);
    const QTransform device = pixels ? pixels->toDevice() : QTransform();

    // Linear maps from data to pixels, taken from the axes once.
    const double x0 = keyAxis->coordToPixel(keys.lower) + offset.x();
    const double xScale = (keyAxis->coordToPixel(keys.upper) - x0 + offset.x()) / keys.size();
    const QCPRange values = valueAxis->range();
    const double y0 = valueAxis->coordToPixel(values.lower) - offset.y();
    const double yScale = (valueAxis->coordToPixel(values.upper) - y0 - offset.y()) / values.size();
    const double sx = xScale * device.m11(), sy = yScale * device.m22();
    const PixelMap map{keys.lower - (x0 * device.m11() + device.dx()) / sx, sx,
                       values.lower - (y0 * device.m22() + device.dy()) / sy, sy};

    const size_t points = range.end - range.begin;
    const double columns = std::abs(sx * keys.size());
    // Fewer points than columns are drawn point by point, which gives the same picture at
    // less cost; so is a reversed or collapsed key axis.
    const bool reduce = reduction_ && sx > 0 && double(points) > columns;
    const std::vector<ColumnRun>* runs =
        reduce ? &columns_[far].reduce(*series_, range, map.originX, map.scaleX, colourChanges())
               : nullptr;
    if (pixels) {
        ImageLines lines(*pixels, far);
        traceSeries(*series_, range, map, runs, lines, false);
        return;
    }
    painter->setAntialiasing(antialiased() && double(points) < columns);
    PainterLines lines(painter, mPen, far);
    lines.reserve(runs ? double(runs->size()) * 2 : double(points));
    traceSeries(*series_, range, map, runs, lines, true);
}

void SeriesPlottable::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const {
    painter->setPen(QPen(seriesColour(), 2));
    painter->drawLine(QLineF(rect.left(), rect.center().y(), rect.right(), rect.center().y()));
}

}  // namespace tessarin
