/*
 * Checks the title chart's animation and its drawn heading. The motion may advance only while the
 * widget is shown and not covered, so the test compares elevations before and after short waits in
 * each state. The heading is checked as a path, through its glyphs and its bounds at several
 * widths.
 */
#include "charts/ui/title_chart.h"

#include <gtest/gtest.h>

#include <QTest>

#include "charts/ui/segment_font.h"

namespace tessarin {
namespace {

TEST(TitleChart, AnimatesOnlyWhileShownAndUncovered) {
    TitleChart chart;
    chart.resize(700, 400);
    EXPECT_FALSE(chart.animating());
    const int start = chart.motion().elevation();
    QTest::qWait(120);
    EXPECT_EQ(chart.motion().elevation(), start);
    chart.show();
    EXPECT_TRUE(chart.animating());
    // Unlike the 120 ms waits, which must see no change, this one has to be long enough for at
    // least one step of the motion.
    QTest::qWait(200);
    EXPECT_NE(chart.motion().elevation(), start);
    chart.setCovered(true);
    EXPECT_FALSE(chart.animating());
    const int covered = chart.motion().elevation();
    QTest::qWait(120);
    EXPECT_EQ(chart.motion().elevation(), covered);
    chart.setCovered(false);
    EXPECT_TRUE(chart.animating());
    chart.hide();
    EXPECT_FALSE(chart.animating());
    if (qEnvironmentVariableIsSet("TESSARIN_UI_SHOTS")) chart.grab().save("/tmp/charts-title.png");
}

}  // namespace
}  // namespace tessarin

namespace tessarin {
namespace {

TEST(TitleChart, TitleIsDrawnWithoutAFontAndFitsTheWidth) {
    for (QChar c : QStringLiteral("TESSARIN")) EXPECT_TRUE(hasSegmentGlyph(c)) << c.toLatin1();
    // Letters that differ draw differently (A and R share all but the leg).
    EXPECT_NE(segmentText("A", 72), segmentText("R", 72));
    EXPECT_NE(segmentText("S", 72), segmentText("E", 72));
    TitleChart chart;
    for (int width : {1200, 700, 300}) {
        chart.resize(width, 400);
        const QRectF title = chart.titlePath().boundingRect();
        EXPECT_GE(title.left(), 0) << width;
        EXPECT_LE(title.right(), width) << width;
        // At width 300 the title must be wider than 90, and with the height fixed at 400 it must
        // end above 160.
        EXPECT_GT(title.width(), width * 0.3) << width;  // a title, not a speck
        EXPECT_LT(title.bottom(), 400 * 0.4) << width;   // above the series
    }
}

}  // namespace
}  // namespace tessarin
