#include "charts/ui/pixel_lines.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tessarin {

namespace {

// How far past the clip a line's ends may lie before it is cut: keeps the integer steps
// small whatever the zoom, while a cut end moves the visible pixels by under one.
constexpr double kReach = 1 << 20;

// Liang-Barsky: cuts the segment to the box; false when none of it is inside.
bool cutToBox(double& x0, double& y0, double& x1, double& y1, const QRectF& box) {
    const double dx = x1 - x0, dy = y1 - y0;
    double u0 = 0, u1 = 1;
    auto edge = [&](double p, double q) {  // keeps the u with p * u <= q
        if (p == 0) return q >= 0;
        const double u = q / p;
        if (p < 0) {
            if (u > u1) return false;
            u0 = std::max(u0, u);
        } else {
            if (u < u0) return false;
            u1 = std::min(u1, u);
        }
        return true;
    };
    if (!edge(-dx, x0 - box.left()) || !edge(dx, box.right() - x0) || !edge(-dy, y0 - box.top()) ||
        !edge(dy, box.bottom() - y0))
        return false;
    const double ax = x0, ay = y0;
    if (u0 > 0) x0 = ax + u0 * dx, y0 = ay + u0 * dy;
    if (u1 < 1) x1 = ax + u1 * dx, y1 = ay + u1 * dy;
    return true;
}

// floor for values within the box: a conversion instead of a call.
int64_t floorToInt(double v) {
    const int64_t t = int64_t(v);
    return t - (double(t) > v);
}

}  // namespace

std::optional<PixelLines> PixelLines::onto(QPainter* painter) {
    QPaintDevice* device = painter->device();
    if (!device || device->devType() != QInternal::Image) return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    switch (image->format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
            break;
        default:
            return std::nullopt;
    }
    const QTransform toDevice = painter->deviceTransform();
    if (toDevice.type() > QTransform::TxScale) return std::nullopt;
    QRect clip = image->rect();
    if (painter->hasClipping()) {
        // Pixels whose centres lie inside the clip, as the raster engine clips.
        const QRectF c = toDevice.mapRect(painter->clipBoundingRect());
        clip &= QRect(QPoint(qRound(c.left()), qRound(c.top())),
                      QPoint(qRound(c.right()) - 1, qRound(c.bottom()) - 1));
    }
    PixelLines lines(*image, clip);
    lines.toDevice_ = toDevice;
    return lines;
}

PixelLines::PixelLines(QImage& image, const QRect& clip)
    : bits_(reinterpret_cast<uint32_t*>(image.bits())),
      stride_(image.bytesPerLine() / 4),
      clip_(clip & image.rect()),
      box_(QRectF(clip_).adjusted(-kReach, -kReach, kReach, kReach)) {}

void PixelLines::line(double x0, double y0, double x1, double y1) {
    auto reachable = [&](double x, double y) {  // false for NaN too
        return x >= box_.left() && x <= box_.right() && y >= box_.top() && y <= box_.bottom();
    };
    if (!(reachable(x0, y0) && reachable(x1, y1))) {
        if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) ||
            !cutToBox(x0, y0, x1, y1, box_))
            return;
    }
    int64_t ax = floorToInt(x0), ay = floorToInt(y0);
    int64_t bx = floorToInt(x1), by = floorToInt(y1);
    if (ax == bx) {
        vertical(ax, ay, by);
        return;
    }
    // Bresenham from the lower end of the major axis, so that a segment and its reverse
    // take the same pixels.
    const bool xMajor = std::abs(bx - ax) >= std::abs(by - ay);
    if (xMajor ? ax > bx : ay > by) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    auto within = [&](int64_t x, int64_t y) {
        return x >= clip_.left() && x <= clip_.right() && y >= clip_.top() && y <= clip_.bottom();
    };
    const bool inside = within(ax, ay) && within(bx, by);
    if (xMajor)
        inside ? step<true, false>(ax, ay, bx, by) : step<true, true>(ax, ay, bx, by);
    else
        inside ? step<false, false>(ay, ax, by, bx) : step<false, true>(ay, ax, by, bx);
}

void PixelLines::lineThenSpan(double x0, double y0, double x1, double y1, double spanFrom,
                              double spanTo) {
    auto within = [&](double x, double y) {  // false for NaN too
        return x >= clip_.left() && x < clip_.right() + 1 && y >= clip_.top() &&
               y < clip_.bottom() + 1;
    };
    const int64_t ax = within(x0, y0) ? floorToInt(x0) : 0, bx = floorToInt(x1);
    if (!within(x0, y0) || !within(x1, y1) || bx - ax != 1 || !std::isfinite(spanFrom) ||
        !std::isfinite(spanTo)) {
        line(x0, y0, x1, y1);
        line(x1, spanFrom, x1, spanTo);
        return;
    }
    // A step of one column: Bresenham from the lower end puts the first half of the rise,
    // rounded up, in that end's column and the rest in the other (a rise of at most one is
    // just its two ends); each part is a vertical run.
    const int64_t ay = floorToInt(y0), by = floorToInt(y1);
    int64_t aFrom = ay, aTo = ay, bFrom = by, bTo = by;
    const int64_t rise = std::abs(by - ay);
    if (rise > 1) {
        const int64_t half = (rise + 1) / 2;
        if (ay < by)
            aTo = ay + half - 1, bFrom = ay + half;
        else
            bTo = by + half - 1, aFrom = by + half;
    }
    vertical(ax, aFrom, aTo);
    const int64_t s0 = floorToInt(std::clamp(std::min(spanFrom, spanTo), -kReach, kReach));
    const int64_t s1 = floorToInt(std::clamp(std::max(spanFrom, spanTo), -kReach, kReach));
    vertical(bx, std::min(bFrom, s0), std::max(bTo, s1));
}

template <bool xMajor, bool clipped>
void PixelLines::step(int64_t major0, int64_t minor0, int64_t major1, int64_t minor1) {
    const int64_t lo = xMajor ? clip_.left() : clip_.top();
    const int64_t hi = xMajor ? clip_.right() : clip_.bottom();
    const int64_t minorLo = xMajor ? clip_.top() : clip_.left();
    const int64_t minorHi = xMajor ? clip_.bottom() : clip_.right();
    const int64_t from = clipped ? std::max(major0, lo) : major0;
    const int64_t to = clipped ? std::min(major1, hi) : major1;
    if (from > to) return;
    // The minor coordinate at step t is round(t * minor / major), halves upwards, found
    // directly at the first step inside the clip.
    const int64_t major = major1 - major0, minor = std::abs(minor1 - minor0);
    const int64_t dir = minor1 >= minor0 ? 1 : -1;
    int64_t rest = -major;
    int64_t m = minor0;
    if (from > major0) {  // two divisions, only for a line that starts outside
        const int64_t num = 2 * (from - major0) * minor + major;
        rest = num % (2 * major) - 2 * major;
        m += dir * (num / (2 * major));
    }
    for (int64_t k = from; k <= to; ++k) {
        if (!clipped || (m >= minorLo && m <= minorHi)) {
            if (xMajor)
                put(k, m);
            else
                put(m, k);
        }
        rest += 2 * minor;
        if (rest >= 0) {
            rest -= 2 * major;
            m += dir;
        }
    }
}

void PixelLines::vertical(int64_t x, int64_t y0, int64_t y1) {
    if (x < clip_.left() || x > clip_.right()) return;
    if (y0 > y1) std::swap(y0, y1);
    y0 = std::max<int64_t>(y0, clip_.top());
    y1 = std::min<int64_t>(y1, clip_.bottom());
    uint32_t* p = bits_ + y0 * stride_ + x;
    for (int64_t y = y0; y <= y1; ++y, p += stride_) *p = colour_;
}

}  // namespace tessarin
