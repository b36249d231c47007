/*
 * Supplies the icon, picture and font of the windows, registering the compiled-in resources before
 * a picture is loaded.
 */
#include "app/ui/app_resources.h"

#include <QFontDatabase>

// Q_INIT_RESOURCE does not work inside a namespace, so this function stays outside tessarin.
static void initAppResourceFile() {
    Q_INIT_RESOURCE(app_ui);
}

namespace tessarin {

void initAppResources() {
    static const bool done = (initAppResourceFile(), true);
    (void)done;
}

QIcon appIcon() {
    initAppResources();
    return QIcon(":/app/icons/tessarin.svg");
}

QPixmap productPicture(QSize size) {
    initAppResources();
    return QIcon(":/app/icons/product.svg").pixmap(size);
}

QFont displayFont(int pixels) {
    QFont f;
    const QString face = "Digital Readout Thick Upright";
    if (QFontDatabase::families().contains(face)) f.setFamily(face);
    f.setPixelSize(pixels);
    f.setBold(true);
    return f;
}

}  // namespace tessarin
