/*
 * Gives tests a dark desktop and a way to measure whether text can be read on it. Constructing the
 * guard object remembers the application's style and palette and installs Fusion with the dark
 * colours; destroying it puts both back. The look belongs to the whole application, so it affects
 * every window while the object lives.
 */
#include "ui/dark_desktop.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>
#include <cmath>

namespace tessarin::test {

QPalette darkPalette() {
    const QColor window(0x35, 0x35, 0x35), base(0x24, 0x24, 0x24), text(0xe8, 0xe8, 0xe8);
    const QColor dim(0x80, 0x80, 0x80), accent(0x2a, 0x82, 0xda);
    QPalette p(window);  // derives Light, Mid, Dark and Shadow from the button colour
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::PlaceholderText, dim);
    }
    p.setColor(QPalette::Disabled, QPalette::WindowText, dim);
    p.setColor(QPalette::Disabled, QPalette::Text, dim);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, dim);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    p.setColor(QPalette::AlternateBase, QColor(0x42, 0x42, 0x42));
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Link, QColor(0x6c, 0xb4, 0xff));
    p.setColor(QPalette::LinkVisited, QColor(0xb0, 0x8c, 0xff));
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

double contrastRatio(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) {
            // Undoes the sRGB curve, since light adds up only in linear values; very dark channels
            // lie on its straight part.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Dividing the lighter by the darker makes the order of the arguments irrelevant. Black and
    // white give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

DarkDesktop::DarkDesktop()
    : styleName_(QApplication::style()->name()), palette_(QApplication::palette()) {
    // The application deletes its former style here, which is why only its name was kept. The
    // palette follows the style so that the dark colours have the last word.
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setPalette(darkPalette());
}

DarkDesktop::~DarkDesktop() {
    QApplication::setStyle(QStyleFactory::create(styleName_));
    QApplication::setPalette(palette_);
}

}  // namespace tessarin::test
