/*
 * Paints a fixed block, centred horizontally on white: the product picture, the title in capitals
 * and the subtitle below it. The constructor also gives name, title and subtitle to the widget,
 * since drawn text alone tells assistive tools nothing.
 */
#include "app/ui/placeholder_page.h"

#include <QPainter>

#include "app/ui/app_resources.h"

namespace tessarin {

PlaceholderPage::PlaceholderPage(const QString& objectName, const QString& title,
                                 const QString& subtitle, QWidget* parent)
    : QWidget(parent), title_(title), subtitle_(subtitle) {
    setObjectName(objectName);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
}

void PlaceholderPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QPixmap picture = productPicture(QSize(96, 72));
    // Everything hangs from top: at height 400 it is 120, so the title fills 200 to 240 and the
    // subtitle 242 to 266.
    const int top = height() / 2 - 80;
    p.drawPixmap((width() - picture.width()) / 2, top, picture);
    QFont f = displayFont(28);
    p.setFont(f);
    p.setPen(QColor(255, 128, 0));
    p.drawText(QRect(0, top + 80, width(), 40), Qt::AlignCenter, title_.toUpper());
    QFont small = font();
    small.setPixelSize(14);
    p.setFont(small);
    p.setPen(QColor(90, 90, 90));
    p.drawText(QRect(0, top + 122, width(), 24), Qt::AlignCenter, subtitle_);
}

}  // namespace tessarin
