#include "charts/ui/segment_font.h"

#include <QPolygonF>
#include <QVector2D>
#include <cmath>

namespace tessarin {

namespace {

// Segments of a glyph: the seven of a digit display, the two halves of a centre stroke, and
// two diagonals.
enum Segment : unsigned {
    a = 1u << 0,    // top
    b = 1u << 1,    // upper right
    c = 1u << 2,    // lower right
    d = 1u << 3,    // bottom
    e = 1u << 4,    // lower left
    f = 1u << 5,    // upper left
    g = 1u << 6,    // middle
    h = 1u << 8,    // centre, upper
    i = 1u << 9,    // centre, lower
    n = 1u << 10,   // diagonal from the top left to the bottom right
    leg = 1u << 11  // diagonal from the middle to the bottom right
};

unsigned segmentsOf(QChar ch) {
    switch (ch.toLatin1()) {
        case 'A':
            return a | b | c | e | f | g;
        case 'C':
            return a | d | e | f;
        case 'D':
            return a | b | c | d | h | i;
        case 'E':
            return a | d | e | f | g;
        case 'H':
            return b | c | e | f | g;
        case 'I':
            return a | d | h | i;
        case 'L':
            return d | e | f;
        case 'N':
            return b | c | e | f | n;
        case 'O':
            return a | b | c | d | e | f;
        case 'P':
            return a | b | e | f | g;
        case 'R':
            return a | b | e | f | g | leg;
        case 'S':
            return a | c | d | f | g;
        case 'T':
            return a | h | i;
        case 'U':
            return b | c | d | e | f;
        default:
            return 0;
    }
}

// A bar with pointed ends from p to q, t thick.
QPolygonF bar(QPointF p, QPointF q, double t) {
    const QVector2D along = QVector2D(q - p).normalized();
    const QPointF u = along.toPointF() * (t / 2), v(-u.y(), u.x());
    return QPolygonF({p, p + u + v, q - u + v, q, q - u - v, p + u - v, p});
}

// A straight stroke with square ends from p to q, t thick.
QPolygonF stroke(QPointF p, QPointF q, double t) {
    const QVector2D along = QVector2D(q - p).normalized();
    const QPointF v(-along.y() * t / 2, along.x() * t / 2);
    return QPolygonF({p + v, q + v, q - v, p - v, p + v});
}

constexpr double kWidth = 0.62;      // of the cap height
constexpr double kThickness = 0.16;  // of the cap height
constexpr double kGap = 0.015;       // of the cap height
constexpr double kSpacing = 0.2;     // of the cap height, between letters

QPainterPath glyph(unsigned s, double height) {
    const double w = kWidth * height, t = kThickness * height, gap = kGap * height;
    const double top = t / 2, bottom = height - t / 2, mid = height / 2;
    const double left = t / 2, right = w - t / 2, centre = w / 2;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    auto add = [&](unsigned segment, const QPolygonF& shape) {
        if (s & segment) path.addPolygon(shape);
    };
    add(a, bar({left + gap, top}, {right - gap, top}, t));
    add(d, bar({left + gap, bottom}, {right - gap, bottom}, t));
    add(Segment::g, bar({left + gap, mid}, {right - gap, mid}, t));
    add(f, bar({left, top + gap}, {left, mid - gap}, t));
    add(e, bar({left, mid + gap}, {left, bottom - gap}, t));
    add(b, bar({right, top + gap}, {right, mid - gap}, t));
    add(c, bar({right, mid + gap}, {right, bottom - gap}, t));
    // The centre stroke stops short of the bars it meets, as the outer ones do.
    const double hTop = (s & a) ? t + gap : top, iBottom = (s & d) ? height - t - gap : bottom;
    add(h, bar({centre, hTop}, {centre, mid - gap}, t));
    add(i, bar({centre, mid + gap}, {centre, iBottom}, t));
    add(n, stroke({t + gap, t + gap}, {w - t - gap, height - t - gap}, t * 0.8));
    add(leg, stroke({centre + gap, mid + t / 2 + gap}, {right - t / 4, bottom - gap}, t * 0.9));
    return path.simplified();
}

}  // namespace

bool hasSegmentGlyph(QChar c) {
    return segmentsOf(c) != 0;
}

QPainterPath segmentText(const QString& text, double capHeight) {
    QPainterPath path;
    double x = 0;
    for (QChar ch : text) {
        if (const unsigned s = segmentsOf(ch.toUpper()))
            path.addPath(glyph(s, capHeight).translated(x, 0));
        x += (kWidth + kSpacing) * capHeight;
    }
    return path;
}

}  // namespace tessarin
