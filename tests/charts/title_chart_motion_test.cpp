/*
 * Ticks the motion 2000 times and checks that each tick scrolls the series by one point and that
 * the angles and zoom reach exactly their bounds.
 */
#include "charts/title_chart_motion.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tessarin {
namespace {

TEST(TitleChartMotion, SwaysBetweenItsBoundsAndScrolls) {
    TitleChartMotion m(7, 100);
    // The starting values lie outside the expected ranges, so the first tick replaces them.
    int eLow = 1000, eHigh = 0, rLow = 1000, rHigh = 0, zLow = 1000, zHigh = 0;
    int previousElevation = m.elevation();
    for (int t = 0; t < 2000; ++t) {
        const double lastX = m.series(0).back().x, lastY = m.series(0).back().y;
        m.tick();
        ASSERT_EQ(m.series(0).size(), size_t(TitleChartMotion::kPoints));
        ASSERT_EQ(m.series(0).back().x, lastX + 1);
        const double dy = m.series(0).back().y - lastY;
        ASSERT_TRUE(dy >= -10 && dy <= 39) << dy;
        // Elevation never pauses, even when it turns. From 279 to 351 and back takes 144 ticks, so
        // 2000 ticks meet both bounds repeatedly.
        ASSERT_EQ(std::abs(m.elevation() - previousElevation), 1);
        previousElevation = m.elevation();
        eLow = std::min(eLow, m.elevation());
        eHigh = std::max(eHigh, m.elevation());
        rLow = std::min(rLow, m.rotation());
        rHigh = std::max(rHigh, m.rotation());
        zLow = std::min(zLow, m.zoom());
        zHigh = std::max(zHigh, m.zoom());
    }
    EXPECT_EQ(eLow, 279);
    EXPECT_EQ(eHigh, 351);
    EXPECT_EQ(rLow, 249);
    EXPECT_EQ(rHigh, 351);
    EXPECT_EQ(zLow, 1);
    EXPECT_EQ(zHigh, 201);
}

}  // namespace
}  // namespace tessarin
