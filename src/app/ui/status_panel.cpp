/*
 * Draws an icon and a shortened text, and keeps the same content readable for screen readers.
 * setText() is the main path: it stores the text, renews the accessible name, description and
 * tooltip, and asks for a repaint, in which paintEvent() cuts the text to the space there is.
 */
#include "app/ui/status_panel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QStyleOption>

namespace tessarin {

namespace {
// Qt offers objects to the installed factories by class name, here with its namespace; null leaves
// the object to the others.
QAccessibleInterface* panelAccessible(const QString& className, QObject* object) {
    if (className != QLatin1String("tessarin::StatusPanel") || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::StaticText);
}
}  // namespace

StatusPanel::StatusPanel(const QString& objectName, int width, QWidget* parent)
    : QWidget(parent), color_(palette().color(QPalette::WindowText)) {
    setObjectName(objectName);
    // A width of 300 may shrink to 120, while one of 80 stays at 80. The full width is kept as a
    // property, from which sizeHint() reads it back.
    setMinimumWidth(std::min(width, 120));
    resize(width, 20);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setProperty("preferredWidth", width);
    // The static makes the factory install once, with the first panel.
    static const bool installed = [] {
        QAccessible::installFactory(panelAccessible);
        return true;
    }();
    (void)installed;
}

void StatusPanel::setCaption(const QString& caption) {
    caption_ = caption;
    nameForAccessibility();
}

void StatusPanel::nameForAccessibility() {
    // The colon appears only between two non-empty parts: "Messages" and "Ready" give "Messages:
    // Ready", while a lone caption stays as it is.
    setAccessibleName(text_.isEmpty() || caption_.isEmpty() ? caption_ + text_
                                                            : caption_ + ": " + text_);
}

QSize StatusPanel::sizeHint() const {
    return {property("preferredWidth").toInt(), fontMetrics().height() + 6};
}

void StatusPanel::setText(const QString& text) {
    // An unchanged text causes no repaint and no new accessible name.
    if (text == text_) return;
    text_ = text;
    nameForAccessibility();
    setAccessibleDescription(text);
    setToolTip(text.size() > 40 ? text : QString());
    update();
}

void StatusPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOption frame;
    frame.initFrom(this);
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(width() - 1, 2, width() - 1, height() - 3);
    const int top = (height() - 16) / 2;
    if (!icon_.isNull()) icon_.paint(&p, QRect(5, top, 16, 16));
    p.setPen(color_);
    // The text starts at 25 even without an icon, so texts line up across panels. In a panel 200
    // wide it gets 170 pixels, which leaves 5 at the right.
    const QRect textRect(25, 0, width() - 30, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(text_, Qt::ElideRight, textRect.width()));
}

}  // namespace tessarin
