#include "charts/ui/title_chart.h"

#include <gtest/gtest.h>

#include <QTest>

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
