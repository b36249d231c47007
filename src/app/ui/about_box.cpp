/*
 * Shows the program's picture, name and version in a small window centred on the primary screen.
 * Dismissing it only hides it, so the same object can be shown again.
 */
#include "app/ui/about_box.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include "app/program_version.h"
#include "app/ui/app_resources.h"
#include "ui_about_box.h"

namespace tessarin {

TAboutBox::TAboutBox(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), ui_(std::make_unique<Ui::TAboutBox>()) {
    ui_->setupUi(this);
    setMouseTracking(true);
    // Without tracking, Qt reports moves only while a button is held. The children need it as
    // well, since a move over a label arrives there first and then passes up to this window.
    for (QWidget* w : findChildren<QWidget*>()) w->setMouseTracking(true);
    ui_->ProgramIcon->setPixmap(productPicture(QSize(96, 72)));
    ui_->ProductName->setFont(displayFont(35));
    ui_->ProductName->setStyleSheet("color: rgb(255, 128, 0);");
    QFont comments("Arial");
    comments.setPixelSize(20);
    comments.setBold(true);
    ui_->Comments->setFont(comments);
    ui_->Comments->setStyleSheet("color: black;");
    ui_->Version->setText(tr("Version %1").arg(QLatin1String(kProgramVersion)));
    ui_->Version->setStyleSheet("color: black;");
    resize(318, 238);
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::showCentred() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    activateWindow();
}

void TAboutBox::mouseMoveEvent(QMouseEvent*) {
    hide();
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
    // Return is the main key and Enter the one on the keypad.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter)
        hide();
    else
        QWidget::keyPressEvent(event);
}

void TAboutBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(170, 170, 170));
    // A one-pixel outline is drawn one pixel wider and higher than its rectangle, so at 318 by 238
    // the full rectangle would lose its right and bottom edges.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace tessarin
