/*
 * Paints an animated 3D chart with a lettered title over it. A timer advances the motion state and
 * asks for a repaint, and paintEvent() works out the whole picture anew from that state and the
 * widget's size. Showing, hiding and covering the widget all lead to updateTimer(), which alone
 * starts and stops the timer.
 */
#include "charts/ui/title_chart.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "charts/ui/segment_font.h"

namespace tessarin {

namespace {

constexpr double kPi = 3.14159265358979323846;

constexpr double kTitleCapHeight = 72;  // the capitals of 96-pixel lettering

}  // namespace

TitleChart::TitleChart(QWidget* parent) : QWidget(parent), motion_(20061, 100) {
    setObjectName(QStringLiteral("TitleChart"));
    setAccessibleName(tr("Title chart"));
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        motion_.tick();
        update();
    });
}

void TitleChart::setCovered(bool covered) {
    covered_ = covered;
    updateTimer();
}

// Can be called at any time, in any order. A running timer is left alone, because starting it
// again would restart its interval and delay the next tick.
void TitleChart::updateTimer() {
    if (isVisible() && !covered_) {
        if (!timer_.isActive()) timer_.start();
    } else {
        timer_.stop();
    }
}

void TitleChart::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateTimer();
}

void TitleChart::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateTimer();
}

// Measures the text at full size, then builds it again at the size that fits. In a widget 700
// wide, lettering of 900 gets the factor 630 / 900 = 0.7. The result is centred across, its top at
// 7% of the height.
QPainterPath TitleChart::titlePath() const {
    // Full size where it fits, else narrowed to the width with a margin.
    const QString text = QStringLiteral("TESSARIN");
    const double width = segmentText(text, kTitleCapHeight).boundingRect().width();
    const double fit = std::min(1.0, this->width() * 0.9 / width);
    const QPainterPath path = segmentText(text, kTitleCapHeight * fit);
    const QRectF box = path.boundingRect();
    return path.translated(this->width() / 2.0 - box.center().x(), height() * 0.07 - box.top());
}

void TitleChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QLinearGradient back(r.topLeft(), r.bottomLeft());
    back.setColorAt(0, Qt::black);
    back.setColorAt(1, QColor(0, 0, 160));
    p.fillRect(r, back);

    // Series in a box of [-1, 1]^2, one behind the other, turned by rotation and elevation,
    // seen in perspective and scaled by the 3D zoom.
    double yMin = 1e300, yMax = -1e300;
    // The extent is taken over all series together, so that they share one vertical scale.
    for (int s = 0; s < TitleChartMotion::kSeries; ++s)
        for (const auto& pt : motion_.series(s)) {
            yMin = std::min(yMin, pt.y);
            yMax = std::max(yMax, pt.y);
        }
    // At least 1, so that flat series do not divide by zero.
    const double ySpan = std::max(1.0, yMax - yMin);
    // 360 is the straight-on view for both angles: a rotation of 380 turns the box by 20 * 0.35 =
    // 7 degrees.
    const double turn = (motion_.rotation() - 360) * 0.35 * kPi / 180;
    const double tilt = (motion_.elevation() - 360) * 0.3 * kPi / 180;
    const double scale =
        std::min(r.width(), r.height()) * 0.3 * (0.6 + 0.4 * motion_.zoom() / 200.0);
    const QPointF centre(r.center().x(), r.center().y() + r.height() * 0.16);
    // Turns the point about the vertical axis, tilts it about the horizontal one, then shrinks it
    // with depth: at perspective 150 a z2 of 1 gives f = 3 / 4, and at 0 depth has no effect. Y is
    // subtracted as widget coordinates grow downwards.
    auto project = [&](double x, double y, double z) {
        const double x1 = x * std::cos(turn) + z * std::sin(turn);
        const double z1 = -x * std::sin(turn) + z * std::cos(turn);
        const double y1 = y * std::cos(tilt) - z1 * std::sin(tilt);
        const double z2 = y * std::sin(tilt) + z1 * std::cos(tilt);
        const double f = 3.0 / (3.0 + z2 * motion_.perspective() / 150.0);
        return QPointF(centre.x() + x1 * scale * 1.5 * f, centre.y() - y1 * scale * f);
    };
    const QColor colours[] = {Qt::white, Qt::red, Qt::green};
    // From the back (s = 2, z = 0.45) to the front (s = 0, z = -0.45), so that nearer lines cover
    // farther ones. The loop indexes colours by s, so kSeries must not exceed its three entries.
    for (int s = TitleChartMotion::kSeries - 1; s >= 0; --s) {
        const auto& pts = motion_.series(s);
        // Each series is stretched over the full width by its own first and last x, so it must
        // have at least one point.
        const double x0 = pts.front().x, xSpan = std::max(1.0, pts.back().x - x0);
        const double z = (s - 1) * 0.45;
        QPolygonF line;
        for (const auto& pt : pts)
            line << project((pt.x - x0) / xSpan * 2 - 1, (pt.y - yMin) / ySpan * 2 - 1, z);
        p.setPen(QPen(colours[s], s == 2 ? 1.0 : 2.0));
        p.drawPolyline(line);
        if (s == 0) {
            p.setBrush(Qt::red);
            p.setPen(Qt::NoPen);
            for (const QPointF& q : line) p.drawRect(QRectF(q - QPointF(2.5, 2.5), QSizeF(5, 5)));
            p.setBrush(Qt::NoBrush);
        }
    }

    const QPainterPath title = titlePath();
    const QRectF box = title.boundingRect();
    // Grey, as black would vanish into the black top of the background.
    p.fillPath(title.translated(4, 4), QColor(128, 128, 128, 130));
    // The gradient runs over the title's own box, so both end colours show at any size. The
    // outline comes last, or the fill would cover its inner half.
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, QColor(255, 250, 210));
    fill.setColorAt(1, QColor(255, 170, 30));
    p.fillPath(title, fill);
    p.strokePath(title, QPen(Qt::red, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
}

}  // namespace tessarin
