#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>

namespace tessarin {

// JPEG through libjpeg: default compressor settings, the given quality (1 to 100), written
// scan line by scan line. False, with a sentence in error, when libjpeg refuses.
bool encodeJpeg(const QImage& image, int quality, QByteArray& out, QString& error);

}  // namespace tessarin
