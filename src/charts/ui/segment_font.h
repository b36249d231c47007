#pragma once
#include <QPainterPath>
#include <QString>

namespace tessarin {

// Capital letters drawn as the thick bars of a segment display: the title's lettering does
// not depend on a font being installed. Letters without a glyph are left blank.
QPainterPath segmentText(const QString& text, double capHeight);
bool hasSegmentGlyph(QChar c);

}  // namespace tessarin
