/*
 * Drives one graph form, built over a real series store and a small channel file, through its
 * toolbar, mouse input, new data and hiding, then checks what its chart and grid hold. The fixture
 * loads 200 samples and draws the chart once, so a test starts from ranges already fitted to them.
 * Redraws that new data asks for are queued for the event loop, which is why the tests wait before
 * they count any. Ranges are passed as the vertical pair first, then the horizontal pair in days.
 */
#include "charts/ui/graph_form.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <functional>
#include "charts/ui/series_grid.h"

#include "acquisition/date_time.h"
#include "charts/ui/chart_view.h"
#include "charts/zoom_file.h"
#include "support/support.h"

namespace tessarin {
namespace {

class GraphFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(store.createChannelSeries(0, 3, "Boiler", 0x0000FF, true));
        window = store.window(0, 3);
        const double t0 = makeDateTime(2026, 12, 21, 10, 0, 0);
        // Times are in days, so 0.07 / 86400 puts the samples 70 ms apart, matching the read
        // interval of 70 given to setChannel below. The values run 0 to 16 and repeat.
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE(store.appendSample(0, 3, t0 + i * 0.07 / 86400, std::to_string(i % 17)));
        form = std::make_unique<TGraphForm>(window, 0, 3, "Boiler", "Temperature");
        // Reports are collected instead of shown, so a test can assert that a command raised none,
        // or exactly which one.
        form->setErrorReport([this](const QString&, const QString& text) { errors << text; });
        channelFile = dir.str() + "/Boiler.chn";
        test::writeFile(channelFile, "Name=Boiler\r\nLeftMin=0\r\n");
        form->setChannel({channelFile, 70, "2", '.'});
        form->resize(700, 400);
        form->show();
        // Draws now rather than from the event loop, so the axes hold their fitted ranges before
        // the test body reads them.
        form->chart()->refresh();
    }
    // The EXPECT names a missing button but does not stop the test; a caller that goes on to use
    // the pointer gets null in that case.
    QToolButton* button(const char* name) {
        auto* b = form->findChild<QToolButton*>(name);
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    ChartView* chart() { return form->chart(); }

    test::TempDir dir;
    // Declared before the form because members are destroyed in reverse order: the form goes
    // first, while the store that its window came from still exists.
    SeriesStore store;
    ChartWindow* window = nullptr;
    std::unique_ptr<TGraphForm> form;
    std::string channelFile;
    QStringList errors;
};

TEST_F(GraphFormTest, ToolbarButtonsCarryTheirHintsAndEmitChannelCommands) {
    const char* names[][2] = {
        {"ChannelSettingsButton", "Channel Settings"},
        {"WriteSingleRegisterButton", "Write Single Register"},
        {"ThreeDButton", "Three Dimension"},
        {"LoadZoomButton", "Load Zoom"},
        {"SaveZoomButton", "Save Zoom"},
        {"ZoomFitBestButton", "Zoom Fit Best"},
        {"ZoomLastValueButton", "Zoom Last Value"},
        {"ZoomOutButton", "Zoom Out"},
        {"ZoomInButton", "Zoom In"},
    };
    for (auto& n : names) {
        QToolButton* b = button(n[0]);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->toolTip(), n[1]);
        EXPECT_EQ(b->accessibleName(), n[1]);
    }
    EXPECT_EQ(button("ThreeDButton")->text(), "3D");
    EXPECT_EQ(form->objectName(), "TGraphForm");
    QSignalSpy settings(form.get(), &TGraphForm::channelSettingsRequested);
    QSignalSpy write(form.get(), &TGraphForm::writeSingleRegisterRequested);
    button("ChannelSettingsButton")->click();
    button("WriteSingleRegisterButton")->click();
    // ASSERT, because the next lines index the first emission. Its arguments are the device and
    // slot the form was built with, 0 and 3.
    ASSERT_EQ(settings.count(), 1);
    EXPECT_EQ(settings[0][0].toInt(), 0);
    EXPECT_EQ(settings[0][1].toInt(), 3);
    EXPECT_EQ(write.count(), 1);
}

TEST_F(GraphFormTest, ChartSettingsGiveBlackLabelsOnlyOnWhite) {
    // Colours carry red in the low byte: 0x00FFFF is expected back as QColor(255, 255, 0). The
    // second one is the background that decides the label colour. The text "2" is the number of
    // decimals, giving the format 0.00 and a step of 0.01.
    form->applyChartSettings(ChartSettingsFor({0x0000FF, 0xFFFFFF, 0x00FF00, 0x00FFFF}, "2"));
    EXPECT_EQ(chart()->xAxis->tickLabelColor(), QColor(Qt::black));
    EXPECT_EQ(chart()->yAxis->tickLabelColor(), QColor(Qt::black));
    EXPECT_EQ(chart()->selectionRect()->pen().color(), QColor(Qt::black));
    EXPECT_EQ(chart()->yAxis->grid()->pen().color(), QColor(0, 255, 0));
    EXPECT_EQ(chart()->xAxis->basePen().color(), QColor(255, 255, 0));
    EXPECT_EQ(chart()->leftFormat(), "0.00");
    EXPECT_DOUBLE_EQ(chart()->leftIncrement(), 0.01);
    // 0xFEFFFF differs from white by one step in one channel, and that is enough for white labels.
    // Five decimals give a step of 1, not 0.00001.
    form->applyChartSettings(ChartSettingsFor({0x0000FF, 0xFEFFFF, 0x00FF00, 0x00FFFF}, "5"));
    EXPECT_EQ(chart()->xAxis->tickLabelColor(), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(chart()->leftIncrement(), 1);
}

TEST_F(GraphFormTest, SaveThenLoadZoomThroughTheChannelFile) {
    chart()->setRanges({-3.5, 12.25}, {46000.1, 46000.2});
    button("SaveZoomButton")->click();
    // Moves both axes away from the saved ranges; otherwise the load could do nothing and the
    // checks below would still pass.
    chart()->setRanges({0, 1}, {0, 1});
    button("LoadZoomButton")->click();
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
    EXPECT_DOUBLE_EQ(chart()->yAxis->range().lower, -3.5);
    EXPECT_DOUBLE_EQ(chart()->yAxis->range().upper, 12.25);
    // The horizontal limits are days, so 1e-9 allows a difference of about 0.09 ms after the trip
    // through text.
    EXPECT_NEAR(chart()->xAxis->range().lower, 46000.1, 1e-9);
    EXPECT_NEAR(chart()->xAxis->range().upper, 46000.2, 1e-9);
    // Saving the zoom must keep the other entries of the channel file, line ending included.
    EXPECT_NE(test::readFile(channelFile).find("Name=Boiler\r\n"), std::string::npos);

    // A missing channel file is reported and changes nothing.
    form->setChannel({dir.str() + "/Missing.chn", 70, "2", '.'});
    button("LoadZoomButton")->click();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("Missing.chn"));
    EXPECT_DOUBLE_EQ(chart()->yAxis->range().upper, 12.25);
}

TEST_F(GraphFormTest, FollowLastValueCentresTwelveIntervalsWithoutARedrawLoop) {
    // Adds index 200 with the value 5, one interval after the last sample. The vertical window
    // expected below is 0.02 to either side of that value.
    store.appendSample(0, 3, window->series[0]->x(199) + 0.07 / 86400, "5");
    button("ZoomLastValueButton")->click();
    QCoreApplication::processEvents();  // redraws queued while the form was set up
    // Counted after the queued redraws have run, so the difference below belongs to
    // chartDataChanged alone.
    const int before = chart()->redrawCount();
    form->chartDataChanged();
    QTest::qWait(150);
    EXPECT_EQ(chart()->redrawCount(), before + 1);  // the window is set within that redraw
    const double x = window->series[0]->x(200);
    EXPECT_NEAR(chart()->yAxis->range().lower, 4.98, 1e-9);
    EXPECT_NEAR(chart()->yAxis->range().upper, 5.02, 1e-9);
    // Twelve read intervals of 70 ms, the interval rounded to 10 decimals of a day.
    EXPECT_NEAR(chart()->xAxis->range().size(), 12 * roundDays10(70 / 86'400'000.0), 1e-10);
    // Worked through: 70 ms is 0.000000810185 of a day, rounded to 0.0000008102; twelve of those
    // are 840.015 ms, hence the tolerance of 0.05.
    EXPECT_NEAR(chart()->xAxis->range().size() * 86'400'000, 840, 0.05);
    EXPECT_NEAR(chart()->xAxis->range().center(), x, 1e-9);
    // Setting the window inside a redraw must not ask for another one. With a loop, the count
    // would keep rising during this idle wait.
    const int redraws = chart()->redrawCount();
    QTest::qWait(200);
    EXPECT_EQ(chart()->redrawCount(), redraws);
    // "Zoom Fit Best" and "Zoom Last Value": at most one down.
    button("ZoomFitBestButton")->click();
    EXPECT_TRUE(button("ZoomFitBestButton")->isChecked());
    EXPECT_FALSE(button("ZoomLastValueButton")->isChecked());
    EXPECT_TRUE(chart()->autoScale());
    button("ZoomLastValueButton")->click();
    EXPECT_FALSE(button("ZoomFitBestButton")->isChecked());
    EXPECT_TRUE(button("ZoomLastValueButton")->isChecked());
}

// "Zoom Fit Best" is down from its click until a zoom by hand: one click refits whatever
// zoomed, and a click while it is down raises nothing and refits as well.
TEST_F(GraphFormTest, OneClickOfZoomFitBestRefitsAfterAnyZoom) {
    // Taken from the fixture's first draw. Every case below must come back to exactly these
    // limits.
    const QCPRange fittedX = chart()->xAxis->range(), fittedY = chart()->yAxis->range();
    const QRect area = chart()->axisRect()->rect();
    const QPoint from = area.topLeft() + QPoint(area.width() / 4, area.height() / 4);
    const QPoint to = area.topLeft() + QPoint(area.width() * 3 / 4, area.height() * 3 / 4);
    // Drags from a quarter to three quarters of the plot area on both axes. The move to the
    // midpoint makes it a drag in steps, not a single jump.
    auto band = [&] {
        QTest::mousePress(chart(), Qt::LeftButton, {}, from);
        QTest::mouseMove(chart(), (from + to) / 2);
        QTest::mouseMove(chart(), to);
        QTest::mouseRelease(chart(), Qt::LeftButton, {}, to);
    };
    auto wheel = [&] {
        const QPointF at = area.center();
        // An angle delta of 120 is one notch of a standard wheel, here turned over the centre of
        // the plot.
        QWheelEvent e(at, chart()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart(), &e);
    };
    const struct {
        const char* zoom;
        bool animated;
        std::function<void()> run;
    } cases[] = {
        {"rubber band", false, band},
        {"wheel", false, wheel},
        {"gliding rubber band", true, band},
        {"gliding wheel", true, wheel},
        {"Zoom In", false, [&] { button("ZoomInButton")->click(); }},
        {"Load Zoom", false, [&] { button("LoadZoomButton")->click(); }},
        {"Zoom Fit Best while down", false, [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        // Each case starts from a finished fit with the button down, whatever the case before it
        // left behind.
        button("ZoomFitBestButton")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !chart()->dirty(); }, 5000));
        ASSERT_TRUE(button("ZoomFitBestButton")->isChecked());
        // Set for every case, since the chart is shared and would otherwise keep the animation of
        // an earlier one.
        chart()->setZoomAnimated(c.animated);
        c.run();
        if (c.animated) {
            // The glide has to be still running here, so that the next click interrupts it. A
            // glide left running would move the ranges off the fit again.
            EXPECT_TRUE(chart()->zoomAnimating());
        }
        // Wrapped in std::string because comparing two const char pointers would compare
        // addresses, not text.
        if (std::string(c.zoom) != "Zoom Fit Best while down") {
            EXPECT_FALSE(button("ZoomFitBestButton")->isChecked());
            EXPECT_FALSE(chart()->autoScale());
        }
        button("ZoomFitBestButton")->click();
        EXPECT_TRUE(button("ZoomFitBestButton")->isChecked());
        EXPECT_TRUE(chart()->autoScale());
        EXPECT_FALSE(chart()->zoomAnimating());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !chart()->dirty(); }, 5000));
        EXPECT_DOUBLE_EQ(chart()->xAxis->range().lower, fittedX.lower);
        EXPECT_DOUBLE_EQ(chart()->xAxis->range().upper, fittedX.upper);
        EXPECT_DOUBLE_EQ(chart()->yAxis->range().lower, fittedY.lower);
        EXPECT_DOUBLE_EQ(chart()->yAxis->range().upper, fittedY.upper);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
}

TEST_F(GraphFormTest, PercentageZoomAboutTheCentre) {
    chart()->setRanges({0, 10}, {100, 120});
    // Zooming out multiplies each span by 1.25: 10 becomes 12.5 and 20 becomes 25.
    button("ZoomOutButton")->click();
    EXPECT_DOUBLE_EQ(chart()->yAxis->range().size(), 12.5);
    EXPECT_DOUBLE_EQ(chart()->yAxis->range().center(), 5);
    EXPECT_DOUBLE_EQ(chart()->xAxis->range().size(), 25);
    // Zooming in divides by 1.2, so it does not undo the step out: 25 becomes about 20.83, not 20.
    // Both centres stay where they were.
    button("ZoomInButton")->click();
    EXPECT_NEAR(chart()->xAxis->range().size(), 25 / 1.2, 1e-9);
    EXPECT_DOUBLE_EQ(chart()->xAxis->range().center(), 110);
}

TEST_F(GraphFormTest, RedrawsAreCoalescedAndWaitWhileHidden) {
    QTest::qWait(100);
    int before = chart()->redrawCount();
    // All 50 requests are made without returning to the event loop, so they must merge into one
    // redraw.
    for (int i = 0; i < 50; ++i) {
        store.appendSample(0, 3, 47000 + i / 86400.0, "1");
        form->chartDataChanged();
    }
    QTest::qWait(150);
    EXPECT_EQ(chart()->redrawCount(), before + 1);
    form->hide();
    before = chart()->redrawCount();
    form->chartDataChanged();
    QTest::qWait(100);
    EXPECT_EQ(chart()->redrawCount(), before);
    // The request made while hidden is remembered as dirty, and showing the form is what carries
    // it out.
    EXPECT_TRUE(chart()->dirty());
    form->show();
    QTest::qWait(50);
    EXPECT_GT(chart()->redrawCount(), before);
    EXPECT_FALSE(chart()->dirty());
}

TEST_F(GraphFormTest, DataGridReadsTheSeriesInItsColour) {
    auto* grid = form->findChild<SeriesGrid*>("ChartGrid1");
    ASSERT_NE(grid, nullptr);
    QAbstractItemModel* m = grid->model();
    store.appendSample(0, 3, window->series[0]->x(199) + 0.07 / 86400, "3");
    // The grid's rows are checked after a redraw: 200 samples from the fixture and the one added
    // here make 201, the new one at index 200.
    chart()->refresh();
    EXPECT_EQ(m->rowCount(), 201);
    EXPECT_EQ(m->columnCount(), 2);
    EXPECT_EQ(m->data(m->index(200, 1)).toString(), "3");
    EXPECT_EQ(m->data(m->index(0, 0)).toString(), "21.12.2026 10:00:00.000");
    EXPECT_EQ(m->data(m->index(0, 1), Qt::ForegroundRole).value<QBrush>().color(),
              QColor(255, 0, 0));
    if (qEnvironmentVariableIsSet("TESSARIN_UI_SHOTS"))
        form->grab().save("/tmp/charts-graph-form.png");
}

}  // namespace
}  // namespace tessarin
