#include "charts/ui/chart_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

#include "acquisition/date_time.h"
#include "charts/text_contrast.h"
#include "charts/ui/series_legend_item.h"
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

int pixelsOf(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == colour;
    return n;
}

// On screen the series are written into the chart's image, where a column's extent is exactly
// the pixels of the segments through its points: the pictures are equal. Exports paint
// through QPainter, whose rasteriser may move an edge by a pixel. From ten points a column
// to thousands, so that the extents come from every level of the series' summary.
TEST(ChartView, ColumnReductionDrawsTheSamePictureAsEveryPoint) {
    for (int n : {4000, 60'000, 2'000'000}) {
        SCOPED_TRACE(n);
        ChartWindow window;
        ChartSeries& s = window.addSeries("A", 0x0000FF);
        ChartSeries& t = window.addSeries("B", 0x00FF00);
        // A noisy walk over the same time whatever the count, recoloured part way as after
        // a restart.
        const double step = 4000.0 / n / 86400;
        double y = 0;
        for (int i = 0; i < n; ++i) {
            const double k = double(i) * 4000 / n;
            y += std::sin(i * 0.7) * 3 + std::cos(k * 0.13);
            s.append(45000 + i * step, y, i < n / 8 * 5 ? 0x0000FF : 0xFF00FF);
            t.append(45000 + i * step, std::sin(k * 0.01) * 20, 0x00FF00);
        }
        ChartView view;
        view.resize(420, 260);
        view.setChartWindow(&window);
        view.refresh();
        auto picture = [&](bool reduce, bool screen) {
            view.setReduction(reduce);
            view.refresh();
            const QPixmap p = screen ? view.grab() : view.toPixmap(420, 260, 1.0);
            return p.toImage().convertToFormat(QImage::Format_RGB32);
        };
        auto compare = [&](bool screen) {
            SCOPED_TRACE(screen ? "screen" : "export");
            const QImage reduced = picture(true, screen), full = picture(false, screen);
            if (qEnvironmentVariableIsSet("TESSARIN_UI_SHOTS")) {
                reduced.save(screen ? "/tmp/charts-reduced.png" : "/tmp/charts-reduced-export.png");
                full.save(screen ? "/tmp/charts-full.png" : "/tmp/charts-full-export.png");
            }
            EXPECT_EQ(reduced.size(), full.size());
            const Comparison c = comparePictures(reduced, full, qRgb(0, 0, 0));
            if (screen) {
                EXPECT_EQ(c.differing, 0) << "of " << c.linePixels;
            } else {
                EXPECT_TRUE(c.matched);
                EXPECT_LT(c.differing * 20, c.linePixels) << c.differing << " of " << c.linePixels;
            }
            return reduced;
        };
        for (bool screen : {true, false}) {
            // Both colours of A are on screen.
            const QImage reduced = compare(screen);
            EXPECT_GT(pixelsOf(reduced, qRgb(255, 0, 255)), 50);
            EXPECT_GT(pixelsOf(reduced, qRgb(255, 0, 0)), 50);
        }

        // Points appended after a redraw, in a third colour, are drawn in it too.
        for (int i = n; i < n / 4 * 5; ++i) {
            y += std::sin(i * 0.7) * 3;
            s.append(45000 + i * step, y, 0xFFFF00);
        }
        for (bool screen : {true, false})
            EXPECT_GT(pixelsOf(compare(screen), qRgb(0, 255, 255)), 50);
    }
}

}  // namespace
}  // namespace tessarin

namespace tessarin {
namespace {

// A chart of logged data fits its time axis to it; once the data grows at its end the axis
// keeps one range, bit for bit, over the following redraws, so that the columns keep their
// points, and still shows every point.
TEST(ChartView, GrowingDataKeepsTheTimeAxisUntilItOutgrowsIt) {
    ChartWindow window;
    ChartSeries& s = window.addSeries("A", 0x0000FF);
    const double step = 0.1 / 86400;
    size_t n = 0;
    auto add = [&](size_t count) {
        for (size_t end = n + count; n < end; ++n)
            s.append(45000 + double(n) * step, std::sin(double(n) * 0.3), 0x0000FF);
    };
    add(36000);
    ChartView view;
    view.resize(600, 400);
    view.setChartWindow(&window);
    view.refresh();
    EXPECT_EQ(view.xAxis->range().lower, 45000);
    EXPECT_EQ(view.xAxis->range().upper, s.x(n - 1));
    add(1);
    view.refresh();
    const QCPRange live = view.xAxis->range();
    EXPECT_EQ(live.lower, 45000);
    for (int tick = 0; tick < 20; ++tick) {
        add(1);
        view.refresh();
        ASSERT_EQ(view.xAxis->range().lower, live.lower);
        ASSERT_EQ(view.xAxis->range().upper, live.upper);
        ASSERT_GE(live.upper, s.x(n - 1));
    }
}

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

void dragBand(QWidget* view, QPoint from, QPoint to) {
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, (from + to) / 2);
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
}

void wheelUp(QWidget* view, QPointF at) {
    QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
}

// A shown chart of one series, automatically scaled, and the band's corners at a quarter
// and three quarters of the plot.
struct ZoomChart {
    ZoomChart() {
        ChartSeries& s = window.addSeries("A", 0x0000FF);
        for (int i = 0; i < 500; ++i) s.append(45000 + i / 86400.0, i % 50, 0x0000FF);
        view.resize(600, 400);
        view.show();
        view.setChartWindow(&window);
        view.refresh();
        x0 = view.xAxis->range();
        y0 = view.yAxis->range();
        area = view.axisRect()->rect();
        topLeft = area.topLeft() + QPoint(area.width() / 4, area.height() / 4);
        bottomRight = area.topLeft() + QPoint(area.width() * 3 / 4, area.height() * 3 / 4);
    }
    ChartWindow window;
    ChartView view;
    QCPRange x0, y0;
    QRect area;
    QPoint topLeft, bottomRight;
};

TEST(ChartView, RubberBandAndWheelZoomEndAutomaticScaling) {
    ZoomChart c;
    ChartView& view = c.view;
    const QCPRange x0 = c.x0, y0 = c.y0;
    const QRect area = c.area;
    dragBand(&view, c.topLeft, c.bottomRight);
    EXPECT_FALSE(view.autoScale());
    EXPECT_NEAR(view.xAxis->range().size(), x0.size() / 2, x0.size() * 0.02);
    EXPECT_NEAR(view.yAxis->range().size(), y0.size() / 2, y0.size() * 0.02);
    EXPECT_GT(view.xAxis->range().lower, x0.lower);

    view.setAutoScale(true);
    view.refresh();
    wheelUp(&view, area.center());
    EXPECT_FALSE(view.autoScale());
    EXPECT_LT(view.xAxis->range().size(), x0.size());
}

// A band dragged from right to left, animated or not, brings back automatic scaling and the
// whole series; animated wheel steps glide to where the steps lead.
TEST(ChartView, LeftwardBandUndoesTheZoomAndTheWheelGlides) {
    ZoomChart c;
    ChartView& view = c.view;
    const QCPRange x0 = c.x0, y0 = c.y0;
    const QRect area = c.area;
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "not animated");
        view.setZoomAnimated(animated);
        view.setRanges({20, 30}, {x0.lower, x0.center()});
        ASSERT_FALSE(view.autoScale());
        dragBand(&view, c.bottomRight, c.topLeft);
        EXPECT_TRUE(view.autoScale());
        EXPECT_FALSE(view.zoomAnimating());
        EXPECT_DOUBLE_EQ(view.xAxis->range().lower, x0.lower);
        EXPECT_DOUBLE_EQ(view.xAxis->range().upper, x0.upper);
        EXPECT_DOUBLE_EQ(view.yAxis->range().lower, y0.lower);
        EXPECT_DOUBLE_EQ(view.yAxis->range().upper, y0.upper);
    }

    // Two steps in quick succession end where two unanimated steps end.
    view.setZoomAnimated(false);
    wheelUp(&view, area.center());
    wheelUp(&view, area.center());
    const QCPRange twoSteps = view.xAxis->range();
    view.setAutoScale(true);
    view.refresh();
    view.setZoomAnimated(true);
    wheelUp(&view, area.center());
    wheelUp(&view, area.center());
    EXPECT_TRUE(view.zoomAnimating());
    EXPECT_GT(view.xAxis->range().size(), twoSteps.size() * 1.01);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.zoomAnimating(); }, 5000));
    EXPECT_NEAR(view.xAxis->range().lower, twoSteps.lower, twoSteps.size() * 1e-9);
    EXPECT_NEAR(view.xAxis->range().upper, twoSteps.upper, twoSteps.size() * 1e-9);
}

// Fifty series in a 600-pixel chart: the legend wraps into columns rather than off the edge.
TEST(ChartView, LegendRowsThatDoNotFitGoIntoFurtherColumns) {
    ChartWindow window;
    for (int i = 0; i < 50; ++i)
        window.addSeries("Series " + std::to_string(i), 0x0000FF).append(45000, i, 0x0000FF);
    ChartView view;
    view.resize(1200, 600);
    view.setChartWindow(&window);
    view.refresh();
    view.refresh();  // the second with the axis rectangle laid out
    int items = 0;
    for (int i = 0; i < view.legend->itemCount(); ++i) {
        const QCPAbstractLegendItem* item = view.legend->item(i);
        if (!item) continue;  // an empty cell of the last column
        ++items;
        EXPECT_GE(item->outerRect().top(), 0) << i;
        EXPECT_LE(item->outerRect().bottom(), view.height()) << i;
    }
    EXPECT_EQ(items, 50);
    EXPECT_GT(view.legend->columnCount(), 1);
}

// Light and dark channel colours alike: each legend text keeps its colour and sits on the
// backing it stands out from, whatever the legend's gradient is behind it.
TEST(ChartView, LegendTextOfAnyColourIsReadable) {
    ChartWindow window;
    const uint32_t colours[] = {0x00FFFF, 0xD3D3D3, 0xFF0000, 0x0000FF, 0xFFFFFF};
    for (uint32_t c : colours) window.addSeries("Channel", c).append(45000, 1, c);
    ChartView view;
    view.resize(700, 400);
    view.setChartWindow(&window);
    view.show();
    view.refresh();
    view.refresh();  // the second with the legend laid out
    const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (qEnvironmentVariableIsSet("TESSARIN_UI_SHOTS")) shot.save("/tmp/charts-legend.png");
    ASSERT_EQ(view.legend->itemCount(), int(std::size(colours)));
    for (int i = 0; i < view.legend->itemCount(); ++i) {
        auto* row = qobject_cast<SeriesLegendItem*>(view.legend->item(i));
        ASSERT_NE(row, nullptr);
        SCOPED_TRACE(row->text().toStdString() + " in " + std::to_string(colours[i]));
        EXPECT_EQ(row->backingColour(), contrastingBacking(colours[i]));
        // The backing is drawn where it is said to be, and the text in the series colour on it.
        const QRect r = row->backingRect().toAlignedRect().adjusted(1, 1, -1, -1);
        ASSERT_TRUE(view.rect().contains(r));
        const QRgb back = colourFromBgr(row->backingColour()).rgb();
        const QRgb text = colourFromBgr(colours[i]).rgb();
        int onBacking = 0, inColour = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                onBacking += shot.pixel(x, y) == back;
                inColour += shot.pixel(x, y) == text;
            }
        EXPECT_GT(onBacking, r.width() * r.height() / 2);
        EXPECT_GT(inColour, 20);
        EXPECT_GE(contrastRatio(colours[i], row->backingColour()), 4.5);
    }
}

}  // namespace
}  // namespace tessarin
