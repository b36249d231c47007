/*
 * Drives a charts page through importing, exporting, printing, zooming and its tool bar, and
 * checks the results in the chart, in the written files and in the messages. Each test gets a
 * fresh temporary folder, a small conf.ini and a page whose error reports are collected in a list
 * instead of being shown. Data logs are generated as text, written to that folder and imported on
 * a worker, so a test must wait for the imports before it looks at the series. Exports go back
 * through an independent reader or into a second page, which shows what the files really hold.
 */
#include "charts/ui/charts_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QSvgRenderer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

extern "C" {
#include <jpeglib.h>
}

#include "charts/ui/chart_export.h"
#include "charts/ui/chart_files.h"
#include "charts/ui/chart_view.h"
#include "charts/ui/chart_walls.h"
#include "charts/ui/series_plottable.h"
#include "support/support.h"

namespace tessarin {
namespace {

// A data-log file: three header lines, then records "n;time;value" from t0, one a second.
std::string dataLog(const std::string& name, const std::string& title, const std::string& index,
                    double t0, int count, double offset = 0) {
    std::string text = name + "\r\n" + title + "\r\n" + index + "\r\n";
    for (int i = 0; i < count; ++i) {
        char line[96];
        // Ten decimals of a day resolve about 9 microseconds, enough to keep the one-second steps
        // apart. The values jump about between offset and offset + 11: i = 0, 1, 2 give 0.00, 7.00
        // and 2.50 above the offset.
        std::snprintf(line, sizeof line, "%d;%.10f;%.2f\r\n", i + 1, t0 + i / 86400.0,
                      offset + (i * 37 % 23) * 0.5);
        text += line;
    }
    return text;
}

class ChartsPageTest : public ::testing::Test {
protected:
    // The page is given only the path of conf.ini, so the file is written before the page is
    // built.
    void SetUp() override {
        conf = dir.str() + "/conf.ini";
        test::writeFile(conf, "DEVICES=\r\n");
        page = makePage();
    }
    // Builds a page on the fixture's conf.ini; the round-trip test uses it for a second page.
    // Every page made here reports into the same list, and its callback holds the fixture's
    // address, so it must not outlive the fixture.
    std::unique_ptr<ChartsPage> makePage() {
        auto p = std::make_unique<ChartsPage>(conf, dir.str() + "/Log/", '.');
        p->setErrorReport(
            [this](const QString& title, const QString& text) { messages << title + ": " + text; });
        p->resize(900, 560);
        return p;
    }
    QString write(const std::string& file, const std::string& text) {
        test::writeFile(dir.path() / file, text);
        return QString::fromStdString((dir.path() / file).string());
    }
    // Imports one file and returns when the worker's result has reached the page. Without the
    // wait, the checks that follow could still see the old series.
    void import(ChartsPage& p, const QString& path) {
        p.importFile(path);
        p.waitForImports();
    }
    // Borrows a series that the page owns. An index beyond the last series throws instead of
    // reading past the end.
    const ChartSeries* series(int i) { return page->data().series.at(size_t(i)).get(); }

    // Declared before the page, so the page is destroyed first and the folder is still there while
    // it closes.
    test::TempDir dir;
    std::string conf;
    std::unique_ptr<ChartsPage> page;
    QStringList messages;
};

TEST_F(ChartsPageTest, ImportsJoinByChannelAndTheFirstSetsTheLeftAxis) {
    const QString a1 = write("A_1.txt", dataLog("A", "Temperature", "2", 46000.0, 50));
    // Starts half a day after the first file but is imported before it, so the joined series is in
    // time order only if the page sorts or inserts by time.
    const QString a2 = write("A_2.txt", dataLog("A", "Temperature", "2", 46000.5, 30));
    const QString b1 = write("B_1.txt", dataLog("B", "Pressure", "0", 46000.2, 10));
    page->importFile(a2);
    EXPECT_TRUE(page->importing());  // parsed on a worker; the page goes on meanwhile
    page->importFile(a1);
    page->waitForImports();
    import(*page, b1);
    ASSERT_EQ(page->data().series.size(), 2u);
    const ChartSeries* a = series(0);
    EXPECT_EQ(a->title(), "A");
    // The 50 points of one file and the 30 of the other make one series, because both carry the
    // channel name A.
    ASSERT_EQ(a->size(), 80u);
    for (size_t i = 1; i < a->size(); ++i) ASSERT_LE(a->x(i - 1), a->x(i));  // time order
    // The second header line of the first channel names the axis, and its third line, 2, gives two
    // decimals and a step of 0.01. The later "Pressure" with index 0 changes none of this.
    EXPECT_EQ(page->chart()->yAxis->label(), "Temperature");
    EXPECT_EQ(page->chart()->leftFormat(), "0.00");
    EXPECT_DOUBLE_EQ(page->chart()->leftIncrement(), 0.01);
    EXPECT_EQ(page->chart()->bottomFormat(), "hh:mm:ss:zzz\rdd.mm.yyyy");
    // The same file again: every point twice.
    import(*page, a1);
    // Importing does not drop duplicates: 80 points plus the same 50 again.
    EXPECT_EQ(series(0)->size(), 130u);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
    // Pictures for looking at by eye, saved only when the variable is set; no check depends on
    // them.
    if (qEnvironmentVariableIsSet("TESSARIN_UI_SHOTS")) {
        page->show();
        page->chart()->refresh();
        page->grab().save("/tmp/charts-page.png");
    }
}

TEST_F(ChartsPageTest, BadDataLogsAreReportedOnce) {
    std::string text = dataLog("A", "T", "1", 46000, 5);
    // The first "3;" in the text begins the third record. After three header lines and two
    // records, the inserted line is therefore the sixth.
    text.insert(text.find("3;"), "x;y\r\n");  // line 6
    // A second bad record, this one with an empty value. Both are counted in one message, which
    // names the first bad line.
    text += "7;46001;\r\n";
    import(*page, write("A_1.txt", text));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("A_1.txt"));
    EXPECT_TRUE(messages[0].contains("line 6"));
    EXPECT_TRUE(messages[0].contains("2 record line"));
    // The bad lines are skipped and the five good records still make a series.
    EXPECT_EQ(series(0)->size(), 5u);

    // Now faults in the header: B stops after two lines, and C has a word where the index number
    // belongs. Such a file is refused whole, so the series of A remains the only one.
    messages.clear();
    import(*page, write("B_1.txt", "B\r\nT\r\n"));
    import(*page, write("C_1.txt", "C\r\nT\r\nfour\r\n1;46000;1\r\n"));
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].contains("B_1.txt") && messages[0].contains("three lines"));
    EXPECT_TRUE(messages[1].contains("C_1.txt") && messages[1].contains("line 3"));
    EXPECT_EQ(page->data().series.size(), 1u);
    // Names holding none of the three kinds are ignored.
    import(*page, write("D_1.TXT", dataLog("D", "T", "1", 46000, 5)));
    // The upper-case suffix is not recognised. The file passes without a new series and without a
    // message.
    EXPECT_EQ(page->data().series.size(), 1u);
    EXPECT_EQ(messages.size(), 2);
}

TEST_F(ChartsPageTest, PicturesHaveTheChosenSize) {
    import(*page, write("A_1.txt", dataLog("A", "T", "1", 46000, 300)));
    // The pixel size of the picture, chosen apart from the size of the chart on the page.
    const QSize size(640, 360);
    for (const char* name : {"c.png", "c.bmp", "c.jpg"}) {
        const QString out = QString::fromStdString((dir.path() / name).string());
        QString error;
        ASSERT_TRUE(exportChart(*page->chart(), out, size, 75, error)) << error.toStdString();
        const QImage back(out);
        EXPECT_EQ(back.size(), size) << name;
    }
    // The JPEG also through libjpeg itself.
    {
        FILE* f = std::fopen((dir.path() / "c.jpg").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        jpeg_decompress_struct info{};
        jpeg_error_mgr err{};
        // The error handler has to be in place before the decompressor is created, because libjpeg
        // reports through it from the first call.
        info.err = jpeg_std_error(&err);
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, f);
        // Reading the header is enough to learn the size and the components. No pixels are
        // decoded, so the decompressor can be destroyed without finishing an image.
        ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
        EXPECT_EQ(info.image_width, 640u);
        EXPECT_EQ(info.image_height, 360u);
        // Three components mean a colour picture; greyscale would have one.
        EXPECT_EQ(info.num_components, 3);
        jpeg_destroy_decompress(&info);
        std::fclose(f);
    }
    QString error;
    const QString svg = QString::fromStdString((dir.path() / "c.svg").string());
    ASSERT_TRUE(exportChart(*page->chart(), svg, size, 0, error));
    QSvgRenderer renderer(svg);
    ASSERT_TRUE(renderer.isValid());
    // One unit of the SVG view box stands for one pixel of the requested size.
    EXPECT_EQ(renderer.viewBox().size(), size);
    const QString pdf = QString::fromStdString((dir.path() / "c.pdf").string());
    ASSERT_TRUE(exportChart(*page->chart(), pdf, size, 0, error));
    const std::string pdfText = test::readFile(pdf.toStdString());
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // file's first bytes without scanning the rest.
    EXPECT_EQ(pdfText.rfind("%PDF", 0), 0u);
    // The page is cut to the chart, one PDF point for each pixel, and not fitted to a paper size.
    EXPECT_NE(pdfText.find("/MediaBox [0 0 640.000000 360.000000]"), std::string::npos);
}

TEST_F(ChartsPageTest, ChartFilesRoundTripEverything) {
    import(*page, write("A_1.txt", dataLog("A", "Temperature", "2", 46000.0, 40)));
    import(*page, write("B_1.txt", dataLog("B", "P", "1", 46000.0002, 25, -3)));
    // The fixture hands out series as read-only; this test has to add a point by hand.
    ChartSeries* a = const_cast<ChartSeries*>(series(0));
    // A day after the first point and with a colour of its own, so the files must keep colours per
    // point. A now has 41 points.
    a->append(46001, 7.125, 0x00FF00);  // a recoloured point
    page->chart()->setSeriesVisible(series(1), false);
    page->setColours(0xFFFFFF, 0x123456, 0x654321);
    // The left range comes first, then the bottom one: -1 to 9 for values, and 0.01 of a day, or
    // 864 seconds, for time.
    page->chart()->setRanges({-1, 9}, {46000, 46000.01});
    for (const char* name : {"r.tee", "r.xml"}) {
        const QString out = QString::fromStdString((dir.path() / name).string());
        QString error;
        ASSERT_TRUE(exportChart(*page->chart(), out, {}, 0, error)) << error.toStdString();
        // The new page starts without series, so the two it shows after the import came from the
        // file.
        auto other = makePage();
        import(*other, out);
        ASSERT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
        const ChartWindow& back = other->data();
        ASSERT_EQ(back.series.size(), 2u) << name;
        for (size_t s = 0; s < 2; ++s) {
            const ChartSeries& x = *page->data().series[s];
            const ChartSeries& y = *back.series[s];
            EXPECT_EQ(y.title(), x.title());
            EXPECT_EQ(y.colour(), x.colour());
            ASSERT_EQ(y.size(), x.size());
            for (size_t i = 0; i < x.size(); ++i) {
                // Compared exactly, not within a tolerance: the text of the XML file must carry
                // enough digits to give back the same numbers as the binary one.
                ASSERT_EQ(y.x(i), x.x(i));
                ASSERT_EQ(y.y(i), x.y(i));
                ASSERT_EQ(y.pointColour(i), x.pointColour(i));
            }
        }
        ChartView* c = other->chart();
        // The hidden series is in the file with its points and comes back hidden.
        EXPECT_FALSE(c->seriesVisible(back.series[1].get())) << name;
        EXPECT_EQ(c->yAxis->label(), "Temperature");
        EXPECT_EQ(c->leftFormat(), "0.00");
        EXPECT_DOUBLE_EQ(c->yAxis->range().upper, 9);
        EXPECT_DOUBLE_EQ(c->xAxis->range().upper, 46000.01);
        // The colours set above are compared for the .tee file only.
        if (std::string(name) == "r.tee") {
            EXPECT_EQ(c->backgroundColour(), 0xFFFFFFu);
            EXPECT_EQ(c->gridColour(), 0x654321u);
        }
    }
    // CSV: a header, ISO 8601 times, a column per series, every point.
    const QString csv = QString::fromStdString((dir.path() / "r.csv").string());
    QString error;
    ASSERT_TRUE(exportChart(*page->chart(), csv, {}, 0, error));
    // The text ends with a line break. Skipping empty parts drops the piece after it, so the last
    // line is a real record.
    const QStringList lines =
        QString::fromStdString(test::readFile(csv.toStdString())).split("\r\n", Qt::SkipEmptyParts);
    EXPECT_EQ(lines[0], "Time,\"A\",\"B\"");
    // Day 46000, counted from 30 December 1899, is 9 December 2025. B starts 17.28 seconds later,
    // so its cell in this row is empty.
    EXPECT_EQ(lines[1], "2025-12-09T00:00:00.000,0,");
    int aCells = 0, bCells = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(',');
        // An empty cell at the end still counts, because split keeps empty parts here.
        ASSERT_EQ(cells.size(), 3);
        // A filled cell adds one. The two series share no time, so each row fills just one of the
        // two value columns.
        aCells += !cells[1].isEmpty();
        bCells += !cells[2].isEmpty();
    }
    // The 40 generated points and the one appended. B is hidden, yet its 25 points are exported
    // too.
    EXPECT_EQ(aCells, 41);
    EXPECT_EQ(bCells, 25);
    EXPECT_EQ(lines.last(), "2025-12-10T00:00:00.000,7.125,");
}

TEST_F(ChartsPageTest, ForeignNewerOrDamagedChartFilesLeaveTheChart) {
    import(*page, write("A_1.txt", dataLog("A", "T", "1", 46000, 30)));
    const QString tee = QString::fromStdString((dir.path() / "good.tee").string());
    const QString xml = QString::fromStdString((dir.path() / "good.xml").string());
    QString error;
    ASSERT_TRUE(exportChart(*page->chart(), tee, {}, 0, error));
    ASSERT_TRUE(exportChart(*page->chart(), xml, {}, 0, error));
    const std::string teeBytes = test::readFile(tee.toStdString());
    std::string newer = teeBytes;
    newer[11] = 2;  // format version 2
    std::string xmlText = test::readFile(xml.toStdString());
    std::string newerXml = xmlText;
    // The text replaced and its replacement are both 11 characters long, so only the version digit
    // changes and the XML stays well formed.
    newerXml.replace(newerXml.find("version=\"1\"", 30), 11, "version=\"7\"");
    // A file name, its content and a part of the message that must follow. The good exports supply
    // the bytes for the newer and the cut files, so each differs from a valid file in one respect.
    const struct {
        const char* file;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"foreign.tee", "TPFC\x01\x02 another program's chart", "not a Tessarin chart file"},
        {"newer.tee", newer, "newer version"},
        {"cut.tee", teeBytes.substr(0, teeBytes.size() / 2), "damaged"},
        {"foreign.xml", "<?xml version=\"1.0\"?><chart/>", "not a Tessarin chart file"},
        {"newer.xml", newerXml, "newer version"},
        {"cut.xml", xmlText.substr(0, xmlText.size() / 2), "damaged"},
    };
    for (const auto& c : cases) {
        // The list grows over the whole test; emptying it here lets each case count its own
        // message.
        messages.clear();
        import(*page, write(c.file, c.bytes));
        ASSERT_EQ(messages.size(), 1) << c.file;
        EXPECT_TRUE(messages[0].contains(c.says)) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(c.file)) << messages[0].toStdString();
        // A refused chart file must not touch what is shown: the one series still has its 30
        // points.
        ASSERT_EQ(page->data().series.size(), 1u);
        EXPECT_EQ(series(0)->size(), 30u);
    }
}

TEST_F(ChartsPageTest, PrintPreviewIsTitled) {
    import(*page, write("A_1.txt", dataLog("A", "T", "1", 46000, 30)));
    QString title;
    // Armed before the click, because the click does not return while the preview is open. The
    // timer fires inside the dialog's own event loop, after the window has had time to appear.
    QTimer::singleShot(300, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QPrintPreviewDialog*>(w); d && d->isVisible()) {
                title = d->windowTitle();
                // Closes the preview and so lets the click below return; otherwise the test would
                // hang there.
                d->reject();
            }
    });
    page->findChild<QToolButton*>("PrintPreviewButton")->click();
    EXPECT_EQ(title, "Print Preview");
}

// A printer has many more dots to an inch than a screen: the page must still hold the chart
// as the screen shows it, left-axis title included.
TEST_F(ChartsPageTest, PrintedPageLooksLikeTheScreenAtAnyResolution) {
    import(*page, write("A_1.txt", dataLog("A", "Temperature", "1", 46000, 30)));
    // The left margin is measured next, so the page must first be laid out and drawn.
    page->show();
    page->chart()->refresh();
    const QSize chart = page->chart()->size();
    // The first third of the left margin holds the title, the rest the tick numbers.
    const int titleRight = page->chart()->yAxis->axisRect()->left() / 3;
    // Light pixels (the white title on black) in that band, per row of the page.
    auto titleStrip = [&](int dpi) {
        // The paper has 1.5 times the chart's width and height in pixels at every resolution. Only
        // the stated dots per inch differ, so a changed picture can come only from something, such
        // as a font, that was sized by them.
        QImage paper(chart * 3 / 2, QImage::Format_RGB32);
        // Qt wants dots per metre, and an inch is 0.0254 m: 96 dpi becomes 3780 after rounding.
        paper.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
        paper.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
        // This grey has a qGray value of exactly 160, so bare paper does not pass the test for
        // more than 160 below.
        paper.fill(Qt::gray);
        paintChartOnPage(*page->chart(), &paper, paper.size());
        std::vector<int> rows;
        for (int y = 0; y < paper.height(); ++y) {
            int light = 0;
            // The band was measured on the screen chart and is widened by the same 3/2 as the
            // paper.
            for (int x = 0; x < titleRight * 3 / 2; ++x) light += qGray(paper.pixel(x, y)) > 160;
            rows.push_back(light);
        }
        if (qEnvironmentVariableIsSet("TESSARIN_UI_SHOTS"))
            paper.save(QString("/tmp/charts-print-%1dpi.png").arg(dpi));
        return rows;
    };
    const std::vector<int> screen = titleStrip(96);
    // Rows in which the title left at least one light pixel.
    const int lit = int(std::count_if(screen.begin(), screen.end(), [](int n) { return n > 0; }));
    EXPECT_GT(lit, 40);  // "Temperature" runs down the strip
    // An upper bound as well: a band that was light all the way down would not be a title.
    EXPECT_LT(lit, int(screen.size()) / 2);
    // The whole profile must match the 96 dpi one row by row, so a title that grew, moved or
    // vanished is noticed.
    for (int dpi : {300, 1200}) EXPECT_EQ(titleStrip(dpi), screen) << dpi << " dpi";
}

TEST_F(ChartsPageTest, FailedExportLeavesNothingBehind) {
    import(*page, write("A_1.txt", dataLog("A", "T", "1", 46000, 30)));
    const std::filesystem::path target = dir.path() / "out";
    std::filesystem::create_directories(target / "taken.png");  // a folder where the file goes
    // The second name lies in a folder that does not exist.
    for (const char* name : {"taken.png", "missing/x.jpg"}) {
        const QString out = QString::fromStdString((target / name).string());
        QString error;
        EXPECT_FALSE(exportChart(*page->chart(), out, {320, 200}, 80, error)) << name;
        EXPECT_TRUE(error.contains(out)) << error.toStdString();
    }
    int entries = 0;
    // The condition holds for each entry, so this simply counts them. A partly written or
    // temporary file left by either attempt would raise the count above one.
    for (auto& e : std::filesystem::directory_iterator(target)) entries += !e.path().empty();
    EXPECT_EQ(entries, 1);  // only the folder that was there
}

TEST_F(ChartsPageTest, EmptyChartDrawsNoLegendBox) {
    page->chart()->refresh();
    // The user's setting and the drawn box are separate: the legend stays switched on, but with no
    // series to list its box is hidden.
    EXPECT_TRUE(page->chart()->legendShown());
    EXPECT_FALSE(page->chart()->legend->visible());
    import(*page, write("A_1.txt", dataLog("A", "T", "1", 46000, 30)));
    page->chart()->refresh();
    EXPECT_TRUE(page->chart()->legend->visible());
}

TEST_F(ChartsPageTest, ZoomAndColoursLiveInConfIni) {
    import(*page, write("A_1.txt", dataLog("A", "T", "1", 46000, 30)));
    // A zoom that fits the data badly on purpose. It starts 86.4 seconds after the first point,
    // while the last point comes at 29 seconds.
    page->chart()->setRanges({2, 4}, {46000.001, 46000.002});
    page->findChild<QToolButton*>("SaveZoomButton")->click();
    page->findChild<QToolButton*>("ZoomFitBestButton")->click();
    page->chart()->refresh();
    // Proves that the fit moved the axis away, so the 4 seen after loading was really restored.
    EXPECT_NE(page->chart()->yAxis->range().upper, 4);
    page->findChild<QToolButton*>("LoadZoomButton")->click();
    EXPECT_DOUBLE_EQ(page->chart()->yAxis->range().upper, 4);
    // The saved number may lose its last digits in the file; 1e-9 of a day is about 86
    // microseconds.
    EXPECT_NEAR(page->chart()->xAxis->range().lower, 46000.001, 1e-9);
    // Saving the zoom must leave the other lines of conf.ini as they were.
    EXPECT_NE(test::readFile(conf).find("DEVICES=\r\n"), std::string::npos);

    // The page was built with the earlier conf.ini, so the new colours can take effect only if
    // showing the page reads the file again.
    test::writeFile(conf, "BackgroundColor=clWhite\r\nAxisColor=clNavy\r\nGridColor=$00C0C0C0\r\n");
    page->show();
    EXPECT_EQ(page->chart()->backgroundColour(), 0xFFFFFFu);
    // On a white background the numbers turn black. They do not take the axis colour from
    // conf.ini.
    EXPECT_EQ(page->chart()->xAxis->tickLabelColor(), QColor(Qt::black));
    // Colours are held as blue, green, red from the high byte down, so navy, a half-bright blue,
    // is 0x800000.
    EXPECT_EQ(page->chart()->axisColour(), 0x800000u);
    page->findChild<QCheckBox*>("ShowLegendCheckBox")->click();
    EXPECT_FALSE(page->chart()->legendShown());
    EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
}

}  // namespace
}  // namespace tessarin

namespace tessarin {
namespace {

// Sends a left-button drag straight to the widget, in its own coordinates. The stop halfway gives
// the handler a movement to follow before the final position.
void drag(QWidget* w, QPoint from, QPoint to) {
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    QTest::mouseMove(w, (from + to) / 2);
    QTest::mouseMove(w, to);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

TEST_F(ChartsPageTest, ChartToolBarActsOnThePageChart) {
    import(*page, write("A_1.txt", dataLog("A", "Temperature", "2", 46000.0, 200)));
    import(*page, write("B_1.txt", dataLog("B", "Pressure", "2", 46000.0, 200, 30)));
    page->show();
    ChartView* c = page->chart();
    c->refresh();
    // The lambda returns a value, and ASSERT_TRUE works only in functions that return nothing, so
    // a missing button is noted here and the caller has to stop.
    auto button = [this](const char* name) {
        auto* b = page->findChild<QToolButton*>(name);
        EXPECT_TRUE(b) << name;
        return b;
    };
    const char* names[] = {"ChartThreeDButton",     "ChartNormalButton", "ChartRotateButton",
                           "ChartMoveButton",       "ChartZoomButton",   "ChartDepthButton",
                           "ChartNormalViewButton", "ChartSeriesButton", "ChartCopyButton"};
    for (const char* name : names) {
        QToolButton* b = button(name);
        ASSERT_TRUE(b);
        EXPECT_FALSE(b->toolTip().isEmpty()) << name;
        EXPECT_FALSE(b->accessibleName().isEmpty()) << name;
        EXPECT_FALSE(b->icon().isNull()) << name;
    }
    // Between "Zoom In" and "Show Legend".
    const int zoomIn = button("ZoomInButton")->mapTo(page.get(), QPoint()).x();
    const int legend =
        page->findChild<QCheckBox*>("ShowLegendCheckBox")->mapTo(page.get(), QPoint()).x();
    for (const char* name : names) {
        const int x = button(name)->mapTo(page.get(), QPoint()).x();
        EXPECT_GT(x, zoomIn) << name;
        EXPECT_LT(x, legend) << name;
    }

    button("ChartThreeDButton")->click();
    EXPECT_TRUE(c->is3D());
    button("ChartThreeDButton")->click();
    EXPECT_FALSE(c->is3D());

    const QPoint centre = c->axisRect()->rect().center();
    button("ChartRotateButton")->click();
    EXPECT_EQ(c->mouseMode(), ChartView::MouseMode::rotate);
    // Right and up, since y grows downwards. Turning a flat chart switches it to 3D by itself, and
    // the 3D button has to follow.
    drag(c, centre, centre + QPoint(40, -20));
    EXPECT_TRUE(c->is3D());
    EXPECT_TRUE(button("ChartThreeDButton")->isChecked());
    EXPECT_GT(c->rotation(), ChartView::kDefaultRotation);
    EXPECT_GT(c->elevation(), ChartView::kDefaultElevation);
    // The offsets of the series are read after a redraw, so that they reflect the new angles.
    c->refresh();
    const QPointF far = c->plottables()[1]->depthOffset();
    EXPECT_GT(far.x(), ChartView::kDefaultDepth);  // turned further sideways
    EXPECT_FALSE(c->zoomAnimating());              // no rubber band in this mode

    button("ChartDepthButton")->click();
    drag(c, centre, centre + QPoint(0, -40));
    EXPECT_GT(c->depth(), ChartView::kDefaultDepth);

    button("ChartMoveButton")->click();
    const QCPRange before = c->xAxis->range();
    // The data follow the pointer: dragging to the right brings earlier times into view. The span
    // stays the same except for rounding, and automatic scaling goes off so that the chart stays
    // where it was put.
    drag(c, centre, centre + QPoint(100, 0));
    EXPECT_LT(c->xAxis->range().lower, before.lower);
    EXPECT_NEAR(c->xAxis->range().size(), before.size(), before.size() * 1e-9);
    EXPECT_FALSE(c->autoScale());

    button("ChartZoomButton")->click();
    const QCPRange wide = c->yAxis->range();
    // Dragging upwards zooms in; the range must shrink by more than a fifth.
    drag(c, centre, centre + QPoint(0, -60));
    EXPECT_LT(c->yAxis->range().size(), wide.size() * 0.8);

    // One click undoes all the drags above: angles, depth, ranges and the mouse mode, with the
    // buttons brought into line.
    button("ChartNormalViewButton")->click();
    EXPECT_FALSE(c->is3D());
    EXPECT_FALSE(button("ChartThreeDButton")->isChecked());
    EXPECT_DOUBLE_EQ(c->rotation(), ChartView::kDefaultRotation);
    EXPECT_EQ(c->depth(), ChartView::kDefaultDepth);
    EXPECT_TRUE(c->autoScale());
    EXPECT_EQ(c->mouseMode(), ChartView::MouseMode::normal);
    EXPECT_TRUE(button("ChartNormalButton")->isChecked());

    QMenu* menu = button("ChartSeriesButton")->menu();
    ASSERT_TRUE(menu);
    // The entries are made when the menu is about to open. The test does not open it, so it sends
    // the signal itself.
    emit menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text(), "B");
    EXPECT_TRUE(menu->actions()[1]->isChecked());
    menu->actions()[1]->trigger();
    EXPECT_FALSE(c->seriesVisible(series(1)));
    EXPECT_TRUE(c->seriesVisible(series(0)));

    // Emptied first, so that an older picture cannot pass for the copy.
    QApplication::clipboard()->clear();
    button("ChartCopyButton")->click();
    EXPECT_EQ(QApplication::clipboard()->image().size(), c->size());
}

TEST_F(ChartsPageTest, PageChartHasWallsAndGlidesIntoARubberBandZoom) {
    import(*page, write("A_1.txt", dataLog("A", "Temperature", "2", 46000.0, 200)));
    page->show();
    ChartView* c = page->chart();
    c->refresh();
    c->refresh();  // the second redraw lays out the walls' gaps
    ASSERT_TRUE(c->walls());
    const QRect frame = c->walls()->frame(), inner = c->axisRect()->rect();
    // The axes take 1 % to 99 % of the frame.
    EXPECT_NEAR(inner.width(), frame.width() * 0.98, 2);
    EXPECT_NEAR(inner.height(), frame.height() * 0.98, 2);
    const QImage shot = c->toPixmap().toImage();
    const QRgb grey = qRgb(0x80, 0x80, 0x80), white = qRgb(255, 255, 255);
    EXPECT_EQ(shot.pixel(frame.right(), frame.center().y()), grey);    // the right wall
    EXPECT_EQ(shot.pixel(frame.left(), frame.bottom()), grey);         // corner beyond the axes
    EXPECT_EQ(shot.pixel(frame.center().x(), frame.bottom()), white);  // the bottom axis line
    EXPECT_EQ(shot.pixel(frame.left(), frame.center().y()), white);    // the left axis line
    EXPECT_EQ(c->xAxis->tickLabelColor(), QColor(Qt::white));
    EXPECT_EQ(c->yAxis->labelColor(), QColor(Qt::white));

    const QCPRange x0 = c->xAxis->range();
    // From a quarter to three quarters of the plot area in both directions, so the zoom should end
    // at half of each range.
    const QPoint from = inner.topLeft() + QPoint(inner.width() / 4, inner.height() / 4);
    const QPoint to = inner.topLeft() + QPoint(inner.width() * 3 / 4, inner.height() * 3 / 4);
    drag(c, from, to);
    EXPECT_TRUE(c->zoomAnimating());
    // Right after the release the range has hardly moved, which tells a glide from a jump.
    EXPECT_GT(c->xAxis->range().size(), x0.size() * 0.9);  // not there at once
    // Keeps the event loop running while it waits, which the animation needs in order to advance.
    QTRY_VERIFY_WITH_TIMEOUT(!c->zoomAnimating(), 5000);
    // The corners are whole pixels, so the result may miss the exact half by up to 2 % of the old
    // range.
    EXPECT_NEAR(c->xAxis->range().size(), x0.size() / 2, x0.size() * 0.02);
    EXPECT_FALSE(c->autoScale());
}

}  // namespace
}  // namespace tessarin
