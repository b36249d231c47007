#pragma once
#include <QFont>
#include <QIcon>
#include <QPixmap>

namespace tessarin {

// The program's own pictures live in this library's resource file.
void initAppResources();

QIcon appIcon();
QPixmap productPicture(QSize size);
// The product's display face in `pixels`, bold; a plain bold face where it is not installed.
QFont displayFont(int pixels);

}  // namespace tessarin
