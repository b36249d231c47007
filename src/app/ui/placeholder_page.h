#pragma once
#include <QWidget>

namespace tessarin {

// Stands in for a page whose own widget is not part of the program yet (the Charts page,
// the title chart): a calm title on white, so the frame is complete.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(const QString& objectName, const QString& title, const QString& subtitle,
                    QWidget* parent = nullptr);
    Q_INVOKABLE void advance() {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    QString subtitle_;
};

}  // namespace tessarin
