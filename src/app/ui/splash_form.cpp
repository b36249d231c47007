/*
 * Shows two progress bars under a painted header while start-up loading keeps the thread busy.
 * Since no message loop runs then, showNow() and setProgress() both go through paintNow(), which
 * paints and handles waiting events itself.
 */
#include "app/ui/splash_form.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

#include "app/ui/app_resources.h"
#include "app/ui/light_surface.h"
#include "ui_splash_form.h"

namespace tessarin {

TFormSplash::TFormSplash() : ui_(std::make_unique<Ui::TFormSplash>()) {
    initAppResources();
    ui_->setupUi(this);
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground, false);
    keepLightPalette(this);  // paintEvent draws the window white
    ui_->Image1->setPixmap(productPicture(QSize(64, 48)));
    ui_->ProductLabel->setFont(displayFont(27));
    ui_->ProductLabel->setStyleSheet("color: rgb(0, 128, 0);");
    ui_->Label1->setText(tr("Loading Channels"));
    ui_->Label2->setText(tr("Loading  Channel Data"));
    for (QProgressBar* bar : {ui_->ProgressBar1, ui_->ProgressBar2}) {
        bar->setRange(0, 100);
        bar->setFixedSize(150, 17);
    }
    // Comes after setupUi(), so this size replaces the one from the form.
    resize(436, 244);
}

TFormSplash::~TFormSplash() = default;

void TFormSplash::showNow() {
    // Without a screen the position is left alone. On a free area of 1920 by 1080 the top left
    // corner lands at (742, 418).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    paintNow();
}

void TFormSplash::setProgress(int bar, int minimum, int maximum, int position) {
    // Any number other than 1 means the second bar.
    QProgressBar* b = bar == 1 ? ui_->ProgressBar1 : ui_->ProgressBar2;
    // The range must come before the value: QProgressBar ignores a value outside its current
    // range.
    b->setRange(minimum, maximum);
    b->setValue(position);
    if (isVisible()) paintNow();
}

// Timers and queued calls can run inside this call, and so inside setProgress(); callers must be
// ready for that.
void TFormSplash::paintNow() {
    repaint();
    // Maps and paints the window on a real display; user input waits for the loop.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFormSplash::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QRect band(0, 0, width(), ui_->HeaderBand->height());
    QLinearGradient g(band.topLeft(), band.topRight());
    g.setColorAt(0, QColor(128, 128, 255));
    g.setColorAt(1, Qt::white);
    p.fillRect(band, g);
    p.setPen(QColor(160, 160, 200));
    // One pixel less each way, because drawRect() puts the right and bottom lines just outside the
    // given size.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace tessarin
