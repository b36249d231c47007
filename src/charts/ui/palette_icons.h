#pragma once

#include <QRgb>

class QWidget;

namespace tessarin {

// The icons of the buttons under root are drawn in one dark ink; on buttons that a dark
// palette makes dark they take the light ink instead. Call once the buttons have their
// icons: root then follows later changes of its palette.
void followPaletteInIcons(QWidget* root);

// A pixel of an icon drawn in ink, its antialiased edges included.
bool isInk(QRgb pixel, QRgb ink);

}  // namespace tessarin
