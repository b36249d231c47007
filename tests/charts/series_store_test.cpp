/*
 * Feeds samples into a SeriesStore and reads the points back from its windows. The fixture builds
 * two channels, and the observer list of a channel decides which windows its samples reach, so one
 * appendSample call can add points in both windows. Each test gets a fresh store, so counts such
 * as pointCount start at zero.
 */
#include "charts/series_store.h"

#include <gtest/gtest.h>

#include "charts/chart_settings.h"

namespace tessarin {
namespace {

constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;

// A at (0, 0); B at (1, 3) draws A as well.
class SeriesStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(store.createChannelSeries(0, 0, "A", kRed, true));
        ASSERT_TRUE(store.createChannelSeries(1, 3, "B", kBlue, false));
        // createChannelSeries has already entered A's own window in the list of (0, 0), so this is
        // the second entry: from here a sample of A goes to windows (0, 0) and (1, 3).
        store.observers().append(0, 0, TSeriesInfo{"A", 1, 3});
    }
    SeriesStore store;
};

TEST_F(SeriesStoreTest, CreateMakesOwnSeriesFirstAndOwnObserverEntry) {
    const ChartWindow* a = store.window(0, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->series.size(), 1u);
    EXPECT_EQ(a->series[0]->title(), "A");
    EXPECT_EQ(a->series[0]->colour(), kRed);
    // The last argument of createChannelSeries picks the format: true for A gives the full one,
    // false for B the start-up one.
    EXPECT_EQ(a->bottomAxisFormat, kBottomAxisFormatFull);
    EXPECT_EQ(store.window(1, 3)->bottomAxisFormat, kBottomAxisFormatStartup);
    ASSERT_NE(store.observers().find(1, 3), nullptr);
    EXPECT_EQ(*store.observers().find(1, 3), (ObserverLists::List{{"B", 1, 3}}));
    // In each call the other index is 0, so the refusal can only come from 254 as device or 247 as
    // slot.
    EXPECT_FALSE(store.createChannelSeries(254, 0, "X", 0, true));
    EXPECT_FALSE(store.createChannelSeries(0, 247, "X", 0, true));
}

TEST_F(SeriesStoreTest, SampleReachesEveryMatchingSeriesAndCreatesMissingOne) {
    store.window(0, 0)->addSeries("A", kGreen);  // a second series titled A in A's window
    store.window(0, 0)->addSeries("Other", kGreen);
    // Within a window the title decides: both series titled A take the point, Other stays empty.
    ASSERT_TRUE(store.appendSample(0, 0, 45000.5, "12.34"));

    const ChartWindow* a = store.window(0, 0);
    EXPECT_EQ(a->series[0]->size(), 1u);
    EXPECT_EQ(a->series[1]->size(), 1u);
    EXPECT_EQ(a->series[2]->size(), 0u);
    EXPECT_EQ(a->series[1]->y(0), 12.34);
    EXPECT_EQ(a->series[1]->pointColour(0), kRed);  // the channel's colour, not the series'

    // B's window had no series A: it gets one, with the point.
    ChartSeries* inB = store.findSeries(1, 3, "A");
    ASSERT_NE(inB, nullptr);
    EXPECT_EQ(store.window(1, 3)->series.size(), 2u);
    EXPECT_EQ(inB->colour(), kRed);
    ASSERT_EQ(inB->size(), 1u);
    EXPECT_EQ(inB->x(0), 45000.5);

    ASSERT_TRUE(store.appendSample(0, 0, 45000.6, "13"));
    EXPECT_EQ(store.window(1, 3)->series.size(), 2u);  // found now, not made again
    // inB was fetched before the second sample, so a series must keep its address while points are
    // added.
    EXPECT_EQ(inB->size(), 2u);
}

TEST_F(SeriesStoreTest, PointsKeepTheColourTheyWereAppendedWith) {
    store.appendSample(0, 0, 1, "1");
    store.setChannelColour(0, 0, kGreen);  // restart with a new colour
    store.appendSample(0, 0, 2, "2");
    const ChartSeries& own = *store.window(0, 0)->series[0];
    EXPECT_EQ(own.colour(), kGreen);
    EXPECT_EQ(own.pointColour(0), kRed);
    EXPECT_EQ(own.pointColour(1), kGreen);
}

TEST_F(SeriesStoreTest, RefusesValueTextsThatAreNoNumbersAndUnknownChannels) {
    // "1,5" fails because this store expects a decimal point, and "1.5 " because the whole text
    // must be the number.
    for (const char* text : {"", "abc", "1,5", "nan", "1.5 "})
        EXPECT_FALSE(store.appendSample(0, 0, 1, text)) << text;
    EXPECT_FALSE(store.appendSample(2, 2, 1, "1"));
    EXPECT_EQ(store.pointCount(), 0u);
}

TEST(SeriesStore, ValueTextWithTheUsersCommaSeparator) {
    SeriesStore store(',');
    store.createChannelSeries(0, 0, "A", kRed, true);
    EXPECT_TRUE(store.appendSample(0, 0, 1, "-12,5"));
    EXPECT_FALSE(store.appendSample(0, 0, 2, "12.5"));
    ASSERT_EQ(store.window(0, 0)->series[0]->size(), 1u);
    EXPECT_EQ(store.window(0, 0)->series[0]->y(0), -12.5);
}

TEST_F(SeriesStoreTest, RemovesFirstOrEverySeriesByTitle) {
    ChartWindow& w = *store.window(1, 3);
    w.addSeries("A", 1);
    w.addSeries("A", 2);
    w.addSeries("A", 3);
    EXPECT_TRUE(store.removeFirstSeries(1, 3, "A"));
    // The colours 1, 2, 3 mark the order of adding: with 1 removed first, the search finds 2, and
    // removeSeries then reports the two that were left.
    EXPECT_EQ(store.findSeries(1, 3, "A")->colour(), 2u);
    EXPECT_EQ(store.removeSeries(1, 3, "A"), 2u);
    EXPECT_EQ(store.findSeries(1, 3, "A"), nullptr);
    EXPECT_FALSE(store.removeFirstSeries(1, 3, "A"));
    EXPECT_EQ(w.series.size(), 1u);  // B's own
}

TEST_F(SeriesStoreTest, RemovedWindowTakesNoMorePoints) {
    store.destroyWindow(1, 3);
    EXPECT_EQ(store.window(1, 3), nullptr);
    EXPECT_TRUE(store.appendSample(0, 0, 1, "1"));  // A's own window still gets it
    // The total covers both windows, so 1 means that B's share was dropped without failing the
    // call.
    EXPECT_EQ(store.pointCount(), 1u);
    store.removeChannel(0, 0);
    EXPECT_FALSE(store.appendSample(0, 0, 2, "2"));
    EXPECT_EQ(store.observers().find(0, 0), nullptr);
}

}  // namespace
}  // namespace tessarin
