#pragma once
#include <QColor>
#include <QIcon>
#include <QWidget>

namespace tessarin {

// One panel of the main window's status bar, drawn by the program: an icon, then the text.
// A drawn text reaches no screen reader by itself: the panel is a label to them, named by
// its caption and its text, and says so whenever the text changes.
class StatusPanel : public QWidget {
    Q_OBJECT
public:
    StatusPanel(const QString& objectName, int width, QWidget* parent = nullptr);
    // What the panel is, such as "Messages"; the accessible name is this and the text.
    void setCaption(const QString& caption);
    void setIcon(const QIcon& icon) {
        icon_ = icon;
        update();
    }
    void setTextColor(const QColor& color) {
        color_ = color;
        update();
    }
    void setText(const QString& text);
    const QString& text() const { return text_; }
    QColor textColor() const { return color_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void nameForAccessibility();
    QString caption_;
    QIcon icon_;
    QColor color_;
    QString text_;
};

}  // namespace tessarin
