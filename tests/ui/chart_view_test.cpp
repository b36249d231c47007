#include "charts/ui/chart_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

#include "acquisition/date_time.h"
#include "charts/ui/series_plottable.h"

namespace tessarin {
namespace {

// Every pixel of a line colour in one picture has that colour at most two pixels away in the
// other: rasterising a segment whole or as a column extent may move an edge by a pixel, and
// the series drawn later may cover that pixel of the one below. Counts the pixels that
// differ at all, and those of a line colour.
struct Comparison {
    bool matched = true;
    int differing = 0;
    int linePixels = 0;
};

Comparison comparePictures(const QImage& a, const QImage& b, QRgb background) {
    auto near = [](const QImage& img, int x, int y, QRgb c) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int px = x + dx, py = y + dy;
                if (px >= 0 && py >= 0 && px < img.width() && py < img.height() &&
                    img.pixel(px, py) == c)
                    return true;
            }
        return false;
    };
    Comparison c;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
            if (pa != background) ++c.linePixels;
            if (pa == pb) continue;
            ++c.differing;
            if ((pa != background && !near(b, x, y, pa)) ||
                (pb != background && !near(a, x, y, pb)))
                c.matched = false;
        }
    return c;
}

TEST(ChartView, ColumnReductionDrawsTheSamePictureAsEveryPoint) {
    ChartWindow window;
    ChartSeries& s = window.addSeries("A", 0x0000FF);
    ChartSeries& t = window.addSeries("B", 0x00FF00);
    // A noisy walk, many points per column, recoloured part way as after a restart.
    double y = 0;
    for (int i = 0; i < 4000; ++i) {
        y += std::sin(i * 0.7) * 3 + std::cos(i * 0.13);
        s.append(45000 + i / 86400.0, y, i < 2500 ? 0x0000FF : 0xFF00FF);
        t.append(45000 + i / 86400.0, std::sin(i * 0.01) * 20, 0x00FF00);
    }
    ChartView view;
    view.resize(420, 260);
    view.setChartWindow(&window);
    view.refresh();
    auto picture = [&](bool reduce) {
        view.setReduction(reduce);
        view.refresh();
        return view.toPixmap(420, 260, 1.0).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage reduced = picture(true), full = picture(false);
    if (qEnvironmentVariableIsSet("TESSARIN_UI_SHOTS")) {
        reduced.save("/tmp/charts-reduced.png");
        full.save("/tmp/charts-full.png");
    }
    ASSERT_EQ(reduced.size(), full.size());
    const Comparison c = comparePictures(reduced, full, qRgb(0, 0, 0));
    EXPECT_TRUE(c.matched);
    EXPECT_LT(c.differing * 20, c.linePixels) << c.differing << " of " << c.linePixels;
    // Both colours of A are on screen.
    int magenta = 0, red = 0;
    for (int py = 0; py < reduced.height(); ++py)
        for (int px = 0; px < reduced.width(); ++px) {
            const QRgb c = reduced.pixel(px, py);
            magenta += c == qRgb(255, 0, 255);
            red += c == qRgb(255, 0, 0);
        }
    EXPECT_GT(magenta, 50);
    EXPECT_GT(red, 50);

    // Points appended after a redraw, in a third colour, are drawn in it too.
    for (int i = 4000; i < 5000; ++i) {
        y += std::sin(i * 0.7) * 3;
        s.append(45000 + i / 86400.0, y, 0xFFFF00);
    }
    const QImage reduced2 = picture(true), full2 = picture(false);
    const Comparison c2 = comparePictures(reduced2, full2, qRgb(0, 0, 0));
    EXPECT_TRUE(c2.matched);
    int cyan = 0;
    for (int py = 0; py < reduced2.height(); ++py)
        for (int px = 0; px < reduced2.width(); ++px)
            cyan += reduced2.pixel(px, py) == qRgb(0, 255, 255);
    EXPECT_GT(cyan, 50);
}

}  // namespace
}  // namespace tessarin

namespace tessarin {
namespace {

// A chart without points shows the present, not the first days of 1900.
TEST(ChartView, EmptyChartShowsTheLastMinute) {
    ChartWindow window;
    window.addSeries("A", 0x0000FF);
    ChartView view;
    view.resize(600, 400);
    view.setChartWindow(&window);
    const double now = nowDateTime();
    view.refresh();
    EXPECT_NEAR(view.xAxis->range().upper, now, 5.0 / 86400);
    EXPECT_NEAR(view.xAxis->range().size(), 60.0 / 86400, 1e-9);
}

TEST(ChartView, RubberBandAndWheelZoomEndAutomaticScaling) {
    ChartWindow window;
    ChartSeries& s = window.addSeries("A", 0x0000FF);
    for (int i = 0; i < 500; ++i) s.append(45000 + i / 86400.0, i % 50, 0x0000FF);
    ChartView view;
    view.resize(600, 400);
    view.show();
    view.setChartWindow(&window);
    view.refresh();
    const QCPRange x0 = view.xAxis->range(), y0 = view.yAxis->range();
    const QRect area = view.axisRect()->rect();
    const QPoint from = area.topLeft() + QPoint(area.width() / 4, area.height() / 4);
    const QPoint to = area.topLeft() + QPoint(area.width() * 3 / 4, area.height() * 3 / 4);
    QTest::mousePress(&view, Qt::LeftButton, {}, from);
    QTest::mouseMove(&view, (from + to) / 2);
    QTest::mouseMove(&view, to);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, to);
    EXPECT_FALSE(view.autoScale());
    EXPECT_NEAR(view.xAxis->range().size(), x0.size() / 2, x0.size() * 0.02);
    EXPECT_NEAR(view.yAxis->range().size(), y0.size() / 2, y0.size() * 0.02);
    EXPECT_GT(view.xAxis->range().lower, x0.lower);

    view.setAutoScale(true);
    view.refresh();
    const QPointF centre = area.center();
    QWheelEvent wheel(centre, view.mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    EXPECT_FALSE(view.autoScale());
    EXPECT_LT(view.xAxis->range().size(), x0.size());
}

}  // namespace
}  // namespace tessarin
