#include "app/ui/light_surface.h"

#include <QPalette>
#include <QWidget>

namespace tessarin {

void keepLightPalette(QWidget* widget) {
    const QColor text(0x1e, 0x1e, 0x1e), dim(0x80, 0x80, 0x80);
    QPalette p(QColor(0xef, 0xef, 0xef));  // button colour; Light, Mid, Dark follow from it
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xf5, 0xf5, 0xf5));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Active, role, text);
        p.setColor(QPalette::Inactive, role, text);
        p.setColor(QPalette::Disabled, role, dim);
    }
    p.setColor(QPalette::PlaceholderText, dim);
    p.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0, 0, 0xc8));
    widget->setPalette(p);
    // Under a style sheet (the header bar's gradient) children do not inherit a palette.
    for (QWidget* child : widget->findChildren<QWidget*>()) child->setPalette(p);
}

}  // namespace tessarin
