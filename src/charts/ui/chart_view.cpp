#include "charts/ui/chart_view.h"

#include <algorithm>
#include <cmath>

#include "acquisition/date_time.h"
#include "charts/axis_labels.h"
#include "charts/ui/axis_tickers.h"
#include "charts/ui/chart_grid.h"
#include "charts/ui/chart_walls.h"
#include "charts/ui/series_legend_item.h"
#include "charts/ui/series_plottable.h"

namespace tessarin {

namespace {

constexpr int kZoomAnimationMs = 150;
constexpr int kBottomLabelWidth = 110;  // a two-line date-time label and its gap
const QString kOverlayLayer = QStringLiteral("readout");

}  // namespace

// The bottom paint buffer is an opaque image that starts each redraw as the background
// instead of transparent: it reaches the screen as a plain copy, with no fill of the widget
// below it and no blend over that fill, and the series write their pixels into it directly
// (PixelLines). Buffers above it stay transparent pixmaps.
class OpaquePaintBuffer : public QCPAbstractPaintBuffer {
public:
    OpaquePaintBuffer(const QSize& size, double devicePixelRatio)
        : QCPAbstractPaintBuffer(size, devicePixelRatio) {
        OpaquePaintBuffer::reallocateBuffer();
    }
    void setBackground(const QColor& c) { background_ = c; }
    QCPPainter* startPainting() override { return new QCPPainter(&image_); }
    void draw(QCPPainter* painter) const override {
        if (painter && painter->isActive()) painter->drawImage(0, 0, image_);
    }
    void clear(const QColor& colour) override {
        image_.fill(colour.alpha() == 0 ? background_ : colour);
    }

protected:
    void reallocateBuffer() override {
        setInvalidated();
        image_ = QImage(mSize * mDevicePixelRatio, QImage::Format_RGB32);
        image_.setDevicePixelRatio(mDevicePixelRatio);
    }

private:
    QImage image_;
    QColor background_ = Qt::black;
};

ChartView::ChartView(QWidget* parent) : QCustomPlot(parent) {
    setNoAntialiasingOnDrag(true);
    // Redraws keep the first buffer and add any others above it.
    bottomBuffer_ = new OpaquePaintBuffer(viewport().size(), mBufferDevicePixelRatio);
    mPaintBuffers.clear();
    mPaintBuffers.append(QSharedPointer<QCPAbstractPaintBuffer>(bottomBuffer_));
    setPlottingHint(QCP::phCacheLabels, true);
    dateTicker_.reset(new DateTimeTicker);
    valueTicker_.reset(new ValueTicker);
    xAxis->setTicker(dateTicker_);
    yAxis->setTicker(valueTicker_);
    xAxis2->setVisible(false);
    yAxis2->setVisible(false);
    // Every text in pixels, as the rest of the chart is laid out: a point size grows with
    // the resolution of a printer, and a title sized so would fall off the page.
    QFont labels = font();
    labels.setPixelSize(11);
    xAxis->setTickLabelFont(labels);
    yAxis->setTickLabelFont(labels);
    QFont title = font();
    title.setPixelSize(QFontInfo(title).pixelSize());
    xAxis->setLabelFont(title);
    yAxis->setLabelFont(title);
    yAxis->setSubTicks(true);
    yAxis->grid()->setSubGridVisible(false);
    new ChartGrid(this, xAxis, yAxis);

    legend->setVisible(false);  // until it has a series
    QFont legendFont = font();
    legendFont.setPixelSize(13);
    legendFont.setBold(true);
    legend->setFont(legendFont);
    QLinearGradient gradient(0, 0, 0, 1);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, QColor(0xC0, 0xC0, 0xC0));
    legend->setBrush(gradient);
    legend->setBorderPen(QPen(QColor(0x80, 0x80, 0x80)));
    legend->setSelectableParts(QCPLegend::spNone);
    axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    connect(this, &QCustomPlot::legendClick, this, &ChartView::legendClicked);

    setInteractions(QCP::iRangeZoom);
    // The rubber band is ours to apply, so that it can glide.
    setSelectionRectMode(QCP::srmCustom);
    connect(selectionRect(), &QCPSelectionRect::accepted, this, [this](const QRect& rect) {
        // The band runs from where the drag began: dragged leftwards it undoes the zoom.
        if (rect.right() < rect.left() - 1)
            unzoom();
        else
            zoomToRect(rect);
    });
    zoomAnimation_.setDuration(kZoomAnimationMs);
    zoomAnimation_.setStartValue(0.0);
    zoomAnimation_.setEndValue(1.0);
    zoomAnimation_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&zoomAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double f = v.toDouble();
        auto mix = [f](const QCPRange& a, const QCPRange& b) {
            return QCPRange(a.lower + (b.lower - a.lower) * f, a.upper + (b.upper - a.upper) * f);
        };
        xAxis->setRange(mix(zoomFromX_, zoomToX_));
        yAxis->setRange(mix(zoomFromY_, zoomToY_));
        replot(rpQueuedReplot);
    });

    // One paint buffer for everything: each further buffer costs a clear and a blend of the
    // whole widget at every redraw. The rubber band then redraws the plot as it moves.
    layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
    addLayer(kOverlayLayer, layer(QStringLiteral("legend")), QCustomPlot::limAbove);
    // A buffer of its own only while the mouse is over the chart (see showReadout): every
    // buffer costs a clear and a blend of the whole widget at each redraw.
    layer(kOverlayLayer)->setMode(QCPLayer::lmLogical);
    cursorLine_ = new QCPItemStraightLine(this);
    cursorLine_->setLayer(kOverlayLayer);
    cursorLine_->setVisible(false);
    readout_ = new QCPItemText(this);
    readout_->setLayer(kOverlayLayer);
    readout_->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    readout_->position->setType(QCPItemPosition::ptAxisRectRatio);
    readout_->position->setCoords(0.01, 0.01);
    readout_->setPadding(QMargins(4, 2, 4, 2));
    readout_->setFont(title);
    readout_->setVisible(false);
    setMouseTracking(true);

    redrawTimer_.setSingleShot(true);
    redrawTimer_.setInterval(kRedrawIntervalMs);
    connect(&redrawTimer_, &QTimer::timeout, this, [this] {
        if (isVisible()) refresh();
    });
    connect(this, &QCustomPlot::afterReplot, this, [this] {
        ++redraws_;
        emit redrawn();
    });

    setColours(background_, axisColour_, gridColour_);
    setMinimumSize(200, 120);
}

ChartView::~ChartView() {
    // Legend rows read their series while the plot takes itself apart.
    legend->clearItems();
}

void ChartView::setChartWindow(const ChartWindow* window) {
    window_ = window;
    refresh();
}

void ChartView::takeWindowFormat() {
    // The data decides the time picture (a start from the wizard, loaded data); a window
    // without one keeps the view's own.
    if (window_ && !window_->bottomAxisFormat.empty() &&
        window_->bottomAxisFormat != dateTicker_->picture())
        dateTicker_->setPicture(window_->bottomAxisFormat);
}

QColor ChartView::contrastColour() const {
    return background_ == kColourWhite ? Qt::black : Qt::white;
}

void ChartView::applySettings(const ChartSettings& settings) {
    setLeftFormat(settings.leftAxisFormat, settings.leftAxisIncrement);
    setColours(settings.background, settings.axisColour, settings.gridColour);
}

void ChartView::setColours(uint32_t background, uint32_t axis, uint32_t grid) {
    background_ = background;
    axisColour_ = axis;
    gridColour_ = grid;
    const QColor back = colourFromBgr(background), axisPen = colourFromBgr(axis),
                 gridPen = colourFromBgr(grid), contrast = contrastColour();
    setBackground(back);
    bottomBuffer_->setBackground(back);
    for (QCPAxis* a : {xAxis, yAxis}) {
        a->setBasePen(QPen(axisPen, 1));
        a->setTickPen(QPen(axisPen, 1));
        a->setSubTickPen(QPen(axisPen, 1));
        a->grid()->setPen(QPen(gridPen, 1, gridStyle_));
        a->grid()->setZeroLinePen(Qt::NoPen);
        a->setTickLabelColor(contrast);
        a->setLabelColor(contrast);
    }
    yAxis->grid()->setSubGridPen(QPen(contrast, 1, Qt::DashLine));
    selectionRect()->setPen(QPen(contrast, 1, Qt::DashLine));
    QColor fill = contrast;
    fill.setAlpha(40);
    selectionRect()->setBrush(fill);
    readout_->setColor(contrast);
    QColor readoutBack = back;
    readoutBack.setAlpha(200);
    readout_->setBrush(readoutBack);
    readout_->setPen(QPen(axisPen));
    cursorLine_->setPen(QPen(contrast, 1, Qt::DotLine));
    replot(rpQueuedReplot);
}

void ChartView::setGridStyle(Qt::PenStyle style) {
    gridStyle_ = style;
    setColours(background_, axisColour_, gridColour_);
}

void ChartView::setLeftFormat(const std::string& picture, double increment) {
    valueTicker_->setPicture(picture);
    valueTicker_->setTickStep(increment > 0 ? increment : 1);
    markDirty();
}

std::string ChartView::leftFormat() const {
    return valueTicker_->picture();
}
double ChartView::leftIncrement() const {
    return valueTicker_->tickStep();
}

void ChartView::setBottomFormat(const std::string& picture) {
    dateTicker_->setPicture(picture);
    markDirty();
}

std::string ChartView::bottomFormat() const {
    return dateTicker_->picture();
}

void ChartView::setDecimalSeparator(char c) {
    valueTicker_->setDecimalSeparator(c);
}

QString ChartView::valueText(double value) const {
    return valueTicker_->label(value);
}

void ChartView::setAutoScale(bool on) {
    if (!on) {
        endAutoScale();
        return;
    }
    // A glide still under way would carry on to the ranges it was heading for.
    zoomAnimation_.stop();
    autoScale_ = true;
    markDirty();
}

void ChartView::endAutoScale() {
    if (!autoScale_) return;
    autoScale_ = false;
    emit autoScaleEnded();
}

void ChartView::setRanges(const QCPRange& left, const QCPRange& bottom) {
    presetRanges(left, bottom);
    replot(rpQueuedReplot);
}

void ChartView::presetRanges(const QCPRange& left, const QCPRange& bottom) {
    endAutoScale();
    yAxis->setRange(left);
    xAxis->setRange(bottom);
}

void ChartView::percentZoom(double percent) {
    if (percent <= 0) return;
    endAutoScale();
    xAxis->scaleRange(100.0 / percent);
    yAxis->scaleRange(100.0 / percent);
    replot(rpQueuedReplot);
}

void ChartView::set3D(bool on) {
    if (threeD_ == on) return;
    threeD_ = on;
    markDirty();
    emit viewChanged();
}

void ChartView::setRotation(double degrees) {
    rotation_ = std::clamp(degrees, -90.0, 90.0);
    markDirty();
    emit viewChanged();
}

void ChartView::setElevation(double degrees) {
    elevation_ = std::clamp(degrees, -90.0, 90.0);
    markDirty();
    emit viewChanged();
}

void ChartView::setDepth(int pixels) {
    depth_ = std::clamp(pixels, 1, 60);
    markDirty();
    emit viewChanged();
}

void ChartView::resetView() {
    threeD_ = false;
    rotation_ = kDefaultRotation;
    elevation_ = kDefaultElevation;
    depth_ = kDefaultDepth;
    setAutoScale(true);
    emit viewChanged();
}

void ChartView::setMouseMode(MouseMode mode) {
    mouseMode_ = mode;
    drag_.reset();
    setInteraction(QCP::iRangeDrag, mode == MouseMode::move);
    setSelectionRectMode(mode == MouseMode::normal ? QCP::srmCustom : QCP::srmNone);
    emit viewChanged();
}

bool ChartView::dragsItself() const {
    return mouseMode_ == MouseMode::rotate || mouseMode_ == MouseMode::zoom ||
           mouseMode_ == MouseMode::depth;
}

void ChartView::zoomToRect(const QRect& rect) {
    const QRect r = rect.normalized();
    if (r.width() < 2 || r.height() < 2) return;
    QCPRange x(xAxis->pixelToCoord(r.left()), xAxis->pixelToCoord(r.right()));
    QCPRange y(yAxis->pixelToCoord(r.bottom()), yAxis->pixelToCoord(r.top()));
    x.normalize();
    y.normalize();
    zoomTo(x, y);
}

void ChartView::zoomTo(const QCPRange& x, const QCPRange& y) {
    endAutoScale();
    zoomFromX_ = xAxis->range();
    zoomFromY_ = yAxis->range();
    zoomToX_ = x;
    zoomToY_ = y;
    zoomAnimation_.stop();
    if (zoomAnimated_) {
        zoomAnimation_.start();
        return;
    }
    xAxis->setRange(zoomToX_);
    yAxis->setRange(zoomToY_);
    replot(rpQueuedReplot);
}

void ChartView::unzoom() {
    zoomAnimation_.stop();
    setAutoScale(true);
    refresh();
}

void ChartView::dragTo(const QPoint& pos) {
    const QPoint d = pos - drag_->pos;
    switch (mouseMode_) {
        case MouseMode::rotate:
            set3D(true);
            rotation_ = std::clamp(drag_->rotation + d.x() * 0.5, -90.0, 90.0);
            setElevation(drag_->elevation - d.y() * 0.5);
            break;
        case MouseMode::depth:
            set3D(true);
            setDepth(drag_->depth - d.y() / 4);
            break;
        case MouseMode::zoom: {
            // Up narrows both ranges about their centres, down widens them.
            endAutoScale();
            const double f = std::exp(d.y() * 0.01);
            xAxis->setRange(drag_->x.center(), drag_->x.size() * f, Qt::AlignCenter);
            yAxis->setRange(drag_->y.center(), drag_->y.size() * f, Qt::AlignCenter);
            replot(rpQueuedReplot);
            break;
        }
        default:
            break;
    }
}

void ChartView::setWalls(QColor colour) {
    if (!walls_) {
        walls_ = new ChartWalls(this);
        for (QCPAxis* a : {xAxis2, yAxis2}) {
            // Only room for the wall's gap on the far sides.
            a->setVisible(true);
            a->setTicks(false);
            a->setTickLabels(false);
            a->setBasePen(Qt::NoPen);
        }
        connect(this, &QCustomPlot::beforeReplot, this, &ChartView::updateWallOffsets);
        updateWallOffsets();
    }
    walls_->setColour(colour);
    replot(rpQueuedReplot);
}

void ChartView::updateWallOffsets() {
    // The axes span 98 % of the frame: each gap is a 98th of the axis rectangle.
    const QRect inner = axisRect()->rect();
    const int w = inner.width() > 0 ? inner.width() : width();
    const int h = inner.height() > 0 ? inner.height() : height();
    const int sideways = std::max(1, int(std::lround(w / 98.0)));
    const int upwards = std::max(1, int(std::lround(h / 98.0)));
    if (yAxis->offset() == sideways && xAxis->offset() == upwards) return;
    yAxis->setOffset(sideways);
    yAxis2->setOffset(sideways);
    xAxis->setOffset(upwards);
    xAxis2->setOffset(upwards);
}

void ChartView::setLegendShown(bool on) {
    legendWanted_ = on;
    // An empty legend would be a blank box in the corner.
    legend->setVisible(on && !plottables_.empty());
    replot(rpQueuedReplot);
}

bool ChartView::legendShown() const {
    return legendWanted_;
}

void ChartView::markDirty() {
    takeWindowFormat();
    dirty_ = true;
    // A hidden chart keeps only the flag: showing it redraws (showEvent).
    if (isVisible() && !redrawTimer_.isActive()) redrawTimer_.start();
}

void ChartView::syncSeries() {
    std::vector<const ChartSeries*> wanted;
    if (window_)
        for (const auto& s : window_->series) wanted.push_back(s.get());
    bool same = wanted.size() == plottables_.size();
    for (size_t i = 0; same && i < wanted.size(); ++i) same = plottables_[i]->series() == wanted[i];
    if (!same) {
        std::vector<SeriesPlottable*> next;
        for (const ChartSeries* s : wanted) {
            SeriesPlottable* p = plottableFor(s);
            if (!p) {
                p = new SeriesPlottable(xAxis, yAxis, s);
                p->setReduction(reduction_);
                p->removeFromLegend();
            }
            next.push_back(p);
        }
        for (SeriesPlottable* old : plottables_)
            if (std::find(next.begin(), next.end(), old) == next.end()) removePlottable(old);
        plottables_ = std::move(next);
        legend->clearItems();
        for (SeriesPlottable* p : plottables_)
            legend->addItem(
                new SeriesLegendItem(legend, p, [this](double v) { return valueText(v); }));
        legend->setVisible(legendWanted_ && !plottables_.empty());
    }
    constexpr double kDegrees = 3.14159265358979323846 / 180;
    const QPointF direction(std::sin(rotation_ * kDegrees) * M_SQRT2,
                            std::sin(elevation_ * kDegrees) * M_SQRT2);
    for (size_t i = 0; i < plottables_.size(); ++i) {
        SeriesPlottable* p = plottables_[i];
        p->setName(QString::fromStdString(p->series()->title()));
        p->setDepthOffset(threeD_ ? direction * double(depth_ * int(i)) : QPointF());
        p->setRibbonOffset(threeD_ ? direction * (depth_ * 0.6) : QPointF());
    }
}

void ChartView::refresh() {
    redrawTimer_.stop();
    dirty_ = false;
    takeWindowFormat();
    syncSeries();
    updateTickCount();
    fitLegend();
    if (autoScale_) {
        bool any = false;
        for (SeriesPlottable* p : plottables_) any = any || (p->visible() && !p->series()->empty());
        if (any) {
            rescaleAxes(true);
            const QCPRange fit = xAxis->range();
            lastFit_ = followKeyRange(lastFit_ ? &*lastFit_ : nullptr, {fit.lower, fit.upper});
            xAxis->setRange(lastFit_->lower, lastFit_->upper);
            // A flat or single-point series still gets a readable range.
            for (QCPAxis* a : {xAxis, yAxis}) {
                QCPRange r = a->range();
                if (r.size() <= 0) {
                    const double pad =
                        a == xAxis ? 1.0 / 86400 : std::max(1.0, std::abs(r.lower) * 0.01);
                    a->setRange(r.lower - pad, r.upper + pad);
                }
            }
        } else if (xAxis->range().upper < 1000) {  // still the range of no date at all
            // Nothing to show yet: the last minute rather than the first days of 1900.
            const double now = nowDateTime();
            xAxis->setRange(now - 60.0 / 86400, now);
        }
    }
    replot();
}

void ChartView::updateTickCount() {
    // From the widget's size, not the axis rect's: that one is only laid out by a redraw,
    // and the ticks must not change between two redraws of one size.
    const int width = std::max(1, this->width() - 70);
    dateTicker_->setTickCount(std::clamp(width / kBottomLabelWidth, 2, 12));
    const int height = std::max(1, this->height() - 50);
    valueTicker_->setTickCount(std::clamp(height / 40, 2, 10));
}

SeriesPlottable* ChartView::plottableFor(const ChartSeries* series) const {
    for (SeriesPlottable* p : plottables_)
        if (p->series() == series) return p;
    return nullptr;
}

void ChartView::setSeriesVisible(const ChartSeries* series, bool visible) {
    syncSeries();
    if (SeriesPlottable* p = plottableFor(series)) {
        p->setVisible(visible);
        markDirty();
    }
}

bool ChartView::seriesVisible(const ChartSeries* series) const {
    const SeriesPlottable* p = plottableFor(series);
    return p && p->visible();
}

void ChartView::setReduction(bool on) {
    reduction_ = on;
    for (SeriesPlottable* p : plottables_) p->setReduction(on);
}

void ChartView::legendClicked(QCPLegend*, QCPAbstractLegendItem* item, QMouseEvent*) {
    if (auto* row = qobject_cast<SeriesLegendItem*>(item)) {
        row->plottable()->setVisible(!row->plottable()->visible());
        refresh();
    }
}

void ChartView::paintEvent(QPaintEvent*) {
    // The bottom buffer holds the background already (see OpaquePaintBuffer).
    QCPPainter painter(this);
    if (!painter.isActive()) return;
    for (const auto& buffer : mPaintBuffers) buffer->draw(&painter);
}

void ChartView::showEvent(QShowEvent* event) {
    QCustomPlot::showEvent(event);
    if (dirty_) refresh();
}

void ChartView::resizeEvent(QResizeEvent* event) {
    QCustomPlot::resizeEvent(event);
    updateTickCount();
}

void ChartView::fitLegend() {
    const int n = int(plottables_.size());  // itemCount() counts the empty cells too
    if (n == 0 || !legend->item(0)) return;
    // Rows that do not fit the chart's height go into further columns instead of off the edge.
    const int rowHeight = legend->item(0)->minimumOuterSizeHint().height() + legend->rowSpacing();
    const int room = (axisRect()->rect().height() > 0 ? axisRect()->rect().height() : height()) -
                     legend->margins().top() - legend->margins().bottom() - 12;
    const int rows = std::max(1, room / std::max(1, rowHeight));
    const int wrap = rows >= n ? 0 : rows;
    if (legend->wrap() == wrap) return;
    legend->setWrap(wrap);
    legend->setFillOrder(QCPLayoutGrid::foRowsFirst, true);
}

void ChartView::wheelEvent(QWheelEvent* event) {
    endAutoScale();
    const QPointF pos = event->position();
    if (!zoomAnimated_ || !axisRect()->rect().contains(pos.toPoint())) {
        QCustomPlot::wheelEvent(event);
        return;
    }
    // As QCPAxisRect zooms about the point under the mouse, from where a glide still under
    // way is going, without its redraw: the chart then glides there from where it is.
    const QCPRange x = xAxis->range(), y = yAxis->range();
    if (zoomAnimating()) {
        xAxis->setRange(zoomToX_);
        yAxis->setRange(zoomToY_);
    }
    const double steps = event->angleDelta().y() / 120.0;
    QCPAxisRect* r = axisRect();
    xAxis->scaleRange(std::pow(r->rangeZoomFactor(Qt::Horizontal), steps),
                      xAxis->pixelToCoord(pos.x()));
    yAxis->scaleRange(std::pow(r->rangeZoomFactor(Qt::Vertical), steps),
                      yAxis->pixelToCoord(pos.y()));
    const QCPRange toX = xAxis->range(), toY = yAxis->range();
    xAxis->setRange(x);
    yAxis->setRange(y);
    zoomTo(toX, toY);
    event->accept();
}

void ChartView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && mouseMode_ != MouseMode::normal) {
        if (mouseMode_ == MouseMode::move) endAutoScale();
        drag_ =
            DragStart{event->pos(), xAxis->range(), yAxis->range(), rotation_, elevation_, depth_};
        if (dragsItself()) return;
    }
    QCustomPlot::mousePressEvent(event);
}

void ChartView::mouseMoveEvent(QMouseEvent* event) {
    if (drag_ && dragsItself()) {
        dragTo(event->pos());
        return;
    }
    QCustomPlot::mouseMoveEvent(event);
    showReadout(event->pos());
}

void ChartView::mouseReleaseEvent(QMouseEvent* event) {
    const bool own = drag_ && dragsItself();
    if (event->button() == Qt::LeftButton) drag_.reset();
    if (!own) QCustomPlot::mouseReleaseEvent(event);
}

void ChartView::leaveEvent(QEvent* event) {
    QCustomPlot::leaveEvent(event);
    readout_->setVisible(false);
    cursorLine_->setVisible(false);
    layer(kOverlayLayer)->setMode(QCPLayer::lmLogical);
    replot(rpQueuedReplot);
}

void ChartView::showReadout(const QPoint& pos) {
    const bool inside = axisRect()->rect().contains(pos);
    const SeriesPlottable* shown = nullptr;
    for (SeriesPlottable* p : plottables_)
        if (p->visible() && !p->series()->empty()) {
            shown = p;
            break;
        }
    if (!inside || !shown) {
        if (readout_->visible()) {
            readout_->setVisible(false);
            cursorLine_->setVisible(false);
            layer(kOverlayLayer)->replot();
        }
        return;
    }
    const double key = xAxis->pixelToCoord(pos.x());
    const ChartSeries& s = *shown->series();
    const double* x = s.xData();
    size_t i = std::lower_bound(x, x + s.size(), key) - x;
    if (i == s.size() || (i > 0 && key - x[i - 1] < x[i] - key)) i = i > 0 ? i - 1 : 0;
    QString text = QString::fromStdString(formatDateTimePicture(s.x(i), "dd.mm.yyyy hh:mm:ss.zzz"));
    text += QStringLiteral("   ") + QString::fromStdString(s.title()) + QStringLiteral(": ") +
            valueText(s.y(i));
    readout_->setText(text);
    if (layer(kOverlayLayer)->mode() != QCPLayer::lmBuffered) {
        layer(kOverlayLayer)->setMode(QCPLayer::lmBuffered);
        readout_->setVisible(true);
        cursorLine_->setVisible(true);
        replot(rpQueuedReplot);
    }
    readout_->setVisible(true);
    cursorLine_->point1->setCoords(s.x(i), 0);
    cursorLine_->point2->setCoords(s.x(i), 1);
    cursorLine_->setVisible(true);
    layer(kOverlayLayer)->replot();
}

}  // namespace tessarin
