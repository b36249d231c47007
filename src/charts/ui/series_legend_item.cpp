#include "charts/ui/series_legend_item.h"

#include "charts/ui/series_plottable.h"

namespace tessarin {

namespace {
constexpr int kBox = 12;
constexpr int kGap = 6;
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

void SeriesLegendItem::draw(QCPPainter* painter) {
    const QColor colour = plottable_->seriesColour();
    painter->setAntialiasing(true);
    const QRectF box = checkBoxRect();
    painter->setPen(QPen(QColor(64, 64, 64), 1));
    painter->setBrush(Qt::white);
    painter->drawRect(box);
    if (plottable_->visible()) {
        painter->setPen(QPen(QColor(32, 32, 32), 2));
        const QPointF a(box.left() + 2.5, box.center().y()),
            b(box.left() + box.width() * 0.42, box.bottom() - 2.5),
            c(box.right() - 2.5, box.top() + 2.5);
        painter->drawPolyline(QPolygonF({a, b, c}));
    }
    painter->setFont(mFont);
    painter->setPen(colour);
    const QRectF textRect(box.right() + kGap, mRect.top(), mRect.width() - kBox - kGap,
                          mRect.height());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text());
}

QSize SeriesLegendItem::minimumOuterSizeHint() const {
    // The last value changes at each redraw of a live chart and shaping it again costs more
    // than drawing the series. Digits are of one width, so a text with its digits in the
    // same places has the same size.
    QString key = text();
    for (QChar& c : key)
        if (c.isDigit()) c = QLatin1Char('0');
    if (key != sizedText_) {
        sizedText_ = key;
        size_ = QFontMetrics(mFont).size(Qt::TextSingleLine, key);
    }
    return QSize(kBox + kGap + size_.width() + 4, qMax(size_.height(), kBox) + 2) +
           QSize(mMargins.left() + mMargins.right(), mMargins.top() + mMargins.bottom());
}

}  // namespace tessarin
