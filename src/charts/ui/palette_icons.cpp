/*
 * Switches button icons between a dark and a light ink to suit the palette. followPaletteInIcons
 * applies the ink once, then leaves an event filter on root that applies it again at each palette
 * change. The choice rests on root's button colour, and one ink serves all the buttons found under
 * it.
 */
#include "charts/ui/palette_icons.h"

#include <QAbstractButton>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>

#include "charts/text_contrast.h"
#include "charts/ui/series_plottable.h"

namespace tessarin {

bool isInk(QRgb pixel, QRgb ink) {
    // Antialiased edges are the ink at a lower opacity, a little off once unpremultiplied;
    // the icons' other colours are far from it.
    constexpr int kTolerance = 40;
    return qAlpha(pixel) > 0 && std::abs(qRed(pixel) - qRed(ink)) <= kTolerance &&
           std::abs(qGreen(pixel) - qGreen(ink)) <= kTolerance &&
           std::abs(qBlue(pixel) - qBlue(ink)) <= kTolerance;
}

namespace {

const char* const kOriginalIcon = "tessarinOriginalIcon";

// The icon with every pixel of ink, antialiased edges included, in the other ink.
QIcon reinked(const QIcon& icon, QSize size, QRgb from, QRgb to) {
    QIcon out;
    // One pixmap for normal screens and one for double pixel density, so the icon stays sharp on
    // both.
    for (qreal scale : {1.0, 2.0}) {
        // ARGB32 is not premultiplied, so the colour bits can be swapped while the alpha byte, and
        // with it the smooth edge, stays as it was.
        QImage image = icon.pixmap(size, scale).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (isInk(line[x], from)) line[x] = (to & 0xFFFFFF) | (line[x] & 0xFF000000);
        }
        out.addPixmap(QPixmap::fromImage(image));
    }
    return out;
}

// The first icon seen on a button is kept as a property, and each pass starts from it. Reinking an
// already light icon would find no dark ink, and the way back to the dark one would be lost.
// Buttons without an icon are passed over and not recorded.
void applyInk(QWidget* root) {
    const uint32_t ground = bgrFromColour(root->palette().color(QPalette::Button));
    const uint32_t ink = moreContrasting(ground, kIconInk, kIconInkLight);
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        QVariant original = b->property(kOriginalIcon);
        if (!original.isValid()) {
            if (b->icon().isNull()) continue;
            original = QVariant::fromValue(b->icon());
            b->setProperty(kOriginalIcon, original);
        }
        const QIcon icon = original.value<QIcon>();
        b->setIcon(ink == kIconInk ? icon
                                   : reinked(icon, b->iconSize(), colourFromBgr(kIconInk).rgb(),
                                             colourFromBgr(ink).rgb()));
    }
}

// A child of root, so it is deleted along with it. Returning false lets root handle the event as
// usual.
class PaletteWatch : public QObject {
public:
    explicit PaletteWatch(QWidget* root) : QObject(root) { root->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) applyInk(static_cast<QWidget*>(watched));
        return false;
    }
};

}  // namespace

void followPaletteInIcons(QWidget* root) {
    applyInk(root);
    new PaletteWatch(root);
}

}  // namespace tessarin
