#pragma once
#include <QPainterPath>
#include <QTimer>
#include <QWidget>

#include "charts/title_chart_motion.h"

namespace tessarin {

// The decorative chart behind the chart windows of the Main page: three scrolling series in
// a swaying 3D view under the title "TESSARIN". It animates every 50 ms only while it is
// shown and not covered, so a logging session never pays for it.
class TitleChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTickMs = 50;

    explicit TitleChart(QWidget* parent = nullptr);

    // The owner says when other windows cover the whole chart.
    void setCovered(bool covered);
    bool animating() const { return timer_.isActive(); }
    const TitleChartMotion& motion() const { return motion_; }
    QSize sizeHint() const override { return {700, 400}; }
    // The lettering of the title where it is drawn.
    QPainterPath titlePath() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTimer();

    TitleChartMotion motion_;
    QTimer timer_;
    bool covered_ = false;
};

}  // namespace tessarin
