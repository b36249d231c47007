#pragma once
#include <QWidget>
#include <memory>

namespace Ui {
class TFormSplash;
}

namespace tessarin {

// The splash window of start-up loading. The message loop is not running yet while it is
// up, so every change paints at once.
class TFormSplash : public QWidget {
    Q_OBJECT
public:
    TFormSplash();
    ~TFormSplash() override;
    void showNow();
    // bar 1: devices, bar 2: channels of the current device.
    void setProgress(int bar, int minimum, int maximum, int position);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintNow();
    std::unique_ptr<Ui::TFormSplash> ui_;
};

}  // namespace tessarin
