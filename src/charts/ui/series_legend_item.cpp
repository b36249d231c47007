#include "charts/ui/series_legend_item.h"

#include "charts/text_contrast.h"
#include "charts/ui/series_plottable.h"

#include <cmath>
#include <map>
#include <utility>

namespace tessarin {

namespace {
constexpr int kBox = 12;
constexpr int kGap = 6;
constexpr int kPad = 3;  // the text's backing beyond the text, each side
}  // namespace

SeriesLegendItem::SeriesLegendItem(QCPLegend* legend, SeriesPlottable* plottable,
                                   ValueText valueText)
    : QCPAbstractLegendItem(legend), plottable_(plottable), valueText_(std::move(valueText)) {
    setSelectable(false);
}

QString SeriesLegendItem::text() const {
    const ChartSeries* s = plottable_->series();
    QString t = QString::fromStdString(s->title());
    if (!s->empty()) t += QStringLiteral("  ") + valueText_(s->y(s->size() - 1));
    return t;
}

QRectF SeriesLegendItem::checkBoxRect() const {
    const QRect r = mRect;
    return QRectF(r.left(), r.center().y() - kBox / 2.0, kBox, kBox);
}

namespace {

void drawCheckBox(QPainter* painter, const QRectF& box, bool checked) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor(64, 64, 64), 1));
    painter->setBrush(Qt::white);
    painter->drawRect(box);
    if (!checked) return;
    painter->setPen(QPen(QColor(32, 32, 32), 2));
    const QPointF a(box.left() + 2.5, box.center().y()),
        b(box.left() + box.width() * 0.42, box.bottom() - 2.5),
        c(box.right() - 2.5, box.top() + 2.5);
    painter->drawPolyline(QPolygonF({a, b, c}));
}

// The box drawn once per state and scale, with a pixel of room for its outline: its
// antialiased strokes cost more than the row's text, at every redraw of every row.
const QImage& checkBoxImage(bool checked, qreal scale) {
    static std::map<std::pair<bool, qreal>, QImage> cache;
    QImage& image = cache[{checked, scale}];
    if (image.isNull()) {
        image = QImage(QSize(kBox + 2, kBox + 2) * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        QPainter p(&image);
        drawCheckBox(&p, QRectF(1, 1, kBox, kBox), checked);
    }
    return image;
}

}  // namespace

void SeriesLegendItem::draw(QCPPainter* painter) {
    const QRectF box = checkBoxRect();
    const QTransform device = painter->deviceTransform();
    painter->save();
    if (!painter->modes().testFlag(QCPPainter::pmVectorized) &&
        device.type() <= QTransform::TxScale && device.m11() == device.m22() && device.m11() > 0)
        painter->drawImage(box.topLeft() - QPointF(1, 1),
                           checkBoxImage(plottable_->visible(), device.m11()));
    else
        drawCheckBox(painter, box, plottable_->visible());
    painter->restore();
    // One line at the baseline: no layout of a text block per row and redraw.
    const QString line = text();
    measure(line);
    painter->setFont(mFont);
    const double baseline = mRect.top() + (mRect.height() - ascent_ - descent_) / 2 + ascent_;
    painter->fillRect(backingRect(), colourFromBgr(backingColour()));
    painter->setPen(plottable_->seriesColour());
    painter->drawText(QPointF(box.right() + kGap + kPad, baseline), line);
}

uint32_t SeriesLegendItem::backingColour() const {
    return contrastingBacking(plottable_->series()->colour());
}

QRectF SeriesLegendItem::backingRect() const {
    const QRectF box = checkBoxRect();
    const double height = std::ceil(ascent_ + descent_);
    return QRectF(box.right() + kGap, mRect.top() + (mRect.height() - height) / 2,
                  size_.width() + 2 * kPad, height);
}

void SeriesLegendItem::measure(const QString& text) const {
    // The last value changes at each redraw of a live chart and shaping it again costs more
    // than drawing the series. Digits are of one width, so a text with its digits in the
    // same places has the same size.
    QString key = text;
    for (QChar& c : key)
        if (c.isDigit()) c = QLatin1Char('0');
    if (key == sizedText_ && mFont == sizedFont_) return;
    sizedText_ = key;
    sizedFont_ = mFont;
    size_ = QFontMetrics(mFont).size(Qt::TextSingleLine, key);
    const QFontMetricsF metrics(mFont);
    ascent_ = metrics.ascent();
    descent_ = metrics.descent();
}

QSize SeriesLegendItem::minimumOuterSizeHint() const {
    measure(text());
    return QSize(kBox + kGap + size_.width() + 2 * kPad + 2, qMax(size_.height(), kBox) + 2) +
           QSize(mMargins.left() + mMargins.right(), mMargins.top() + mMargins.bottom());
}

}  // namespace tessarin
