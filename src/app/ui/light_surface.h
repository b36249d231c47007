#pragma once

class QWidget;

namespace tessarin {

// For a widget drawn on a fixed light background (a white band, a gradient to white): its texts
// and fields keep dark-on-light colours whatever the desktop's palette, so a dark desktop does
// not put light text on the white. Its children at the time get it too.
void keepLightPalette(QWidget* widget);

}  // namespace tessarin
