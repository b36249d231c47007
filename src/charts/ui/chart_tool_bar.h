#pragma once
#include <QWidget>

class QButtonGroup;
class QToolButton;

namespace tessarin {

class ChartView;

// Buttons that act on one chart: the 3D look on or off, what a drag does (normal rubber-band
// zoom, rotate, move, zoom, depth), back to the normal view, the series shown, and a copy of
// the picture to the clipboard.
class ChartToolBar : public QWidget {
    Q_OBJECT
public:
    explicit ChartToolBar(QWidget* parent = nullptr);

    void setChart(ChartView* chart);
    ChartView* chart() const { return chart_; }

private:
    QToolButton* addButton(const QString& name, const QString& text, const QString& hint,
                           const QString& icon);
    void fillSeriesMenu();
    void showState();

    ChartView* chart_ = nullptr;
    QToolButton* threeD_;
    QButtonGroup* modes_;
    QToolButton* series_;
};

}  // namespace tessarin
