#pragma once
#include <QWidget>
#include <memory>

namespace Ui {
class TAboutBox;
}

namespace tessarin {

// The about window: borderless, closed by the mouse moving over it (or by Escape).
class TAboutBox : public QWidget {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;
    void showCentred();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<Ui::TAboutBox> ui_;
};

}  // namespace tessarin
