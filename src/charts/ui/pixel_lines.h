#pragma once
#include <QImage>
#include <QPainter>
#include <QRect>
#include <cstdint>
#include <optional>

namespace tessarin {

// Aliased lines one device pixel wide, written straight into a 32-bit image. Through
// QPainter each short segment costs its own setup and a blend call per span, which for the
// thousands of segments of a live chart is most of a redraw; here a pixel is one store.
// A point at device position (x, y) lands in pixel (floor x, floor y); a line joins the
// pixels of its ends, both included, so two segments meeting at a point share its pixel
// and a column of points draws as one vertical run.
class PixelLines {
public:
    // Lines for what painter paints on, or none when it is not a 32-bit image reached
    // through a scale and a translation (a vector export, a rotated painter...).
    static std::optional<PixelLines> onto(QPainter* painter);
    PixelLines(QImage& image, const QRect& clip);

    // From the painter's coordinates to the image's pixels.
    const QTransform& toDevice() const { return toDevice_; }
    void setColour(QRgb colour) { colour_ = colour | 0xFF000000u; }
    // Device coordinates.
    void line(double x0, double y0, double x1, double y1);
    // The line, then x1's column from y0 to y1 (which holds y1): the pixels of both, written
    // once where a dense series steps from one column into the next.
    void lineThenSpan(double x0, double y0, double x1, double y1, double spanFrom, double spanTo);

private:
    void vertical(int64_t x, int64_t y0, int64_t y1);
    // From the lower end of the major axis; clipped: some of it may lie outside the clip.
    template <bool xMajor, bool clipped>
    void step(int64_t major0, int64_t minor0, int64_t major1, int64_t minor1);
    void put(int64_t x, int64_t y) { bits_[y * stride_ + x] = colour_; }

    uint32_t* bits_;
    int64_t stride_;
    QRect clip_;
    QRectF box_;  // where a line's ends may lie uncut
    QTransform toDevice_;
    uint32_t colour_ = 0xFF000000u;
};

}  // namespace tessarin
