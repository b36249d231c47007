/*
 * Drives SeriesSaveClick for channel C with X and Y checked or unchecked, and checks the three
 * places a choice ends up in: the channel files, the observer lists and C's chart window.
 * FakeSeriesFiles keeps the files in a map and counts writes, so a test can tell an untouched file
 * from one written again with the same names. SetUp gives each channel a series of its own, and
 * samples appended after the click show whether X feeds C's window.
 */
#include "charts/observer_selection.h"

#include <gtest/gtest.h>

#include <map>

namespace tessarin {
namespace {

// Channel files by name; a name without an entry has no file.
class FakeSeriesFiles final : public SeriesListFiles {
public:
    std::vector<std::string> readSeries(const std::string& name) override {
        auto it = files.find(name);
        return it == files.end() ? std::vector<std::string>{} : it->second;
    }
    void writeSeries(const std::string& name, const std::vector<std::string>& names) override {
        files[name] = names;
        ++writes;
    }
    std::map<std::string, std::vector<std::string>> files;
    int writes = 0;
};

// C at (0, 0) is the wizard's channel; X at (0, 1) and Y at (1, 0) are other started ones.
class ObserverSelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        store.createChannelSeries(0, 0, "C", 1, true);
        store.createChannelSeries(0, 1, "X", 2, true);
        store.createChannelSeries(1, 0, "Y", 3, true);
    }
    std::vector<ObserverItem> items(bool cChecked, bool xChecked, bool yChecked) const {
        return {{"C", c, cChecked}, {"X", x, xChecked}, {"Y", y, yChecked}};
    }
    // Dereferences what find gives without a check, so ask just for channels that SetUp created.
    const ObserverLists::List& observersOf(const TSeriesInfo& who) {
        return *store.observers().find(who.deviceIndex, who.slotIndex);
    }
    const TSeriesInfo c{"C", 0, 0}, x{"X", 0, 1}, y{"Y", 1, 0};
    SeriesStore store;
    FakeSeriesFiles files;
};

TEST_F(ObserverSelectionTest, CheckedChannelIsListedOnceAndDrawnFromItsNextSample) {
    files.files["Y"] = {"Z"};
    SeriesSaveClick(c, items(true, true, true), files, store);
    EXPECT_EQ(files.files["X"], (std::vector<std::string>{"C"}));  // missing file created
    EXPECT_EQ(files.files["Y"], (std::vector<std::string>{"Z", "C"}));
    // An entry pairs the series name with the window it goes to: X's own at (0, 1) first, then C's
    // at (0, 0).
    EXPECT_EQ(observersOf(x), (ObserverLists::List{{"X", 0, 1}, {"X", 0, 0}}));
    EXPECT_EQ(store.window(0, 0)->series.size(), 1u);  // nothing drawn yet
    EXPECT_FALSE(files.files.count("C"));              // C's own item is skipped

    store.appendSample(0, 1, 45000, "5");
    ASSERT_NE(store.findSeries(0, 0, "X"), nullptr);
    EXPECT_EQ(store.findSeries(0, 0, "X")->size(), 1u);

    // Applied again: already listed, nothing changes.
    const int writes = files.writes;
    SeriesSaveClick(c, items(true, true, true), files, store);
    EXPECT_EQ(files.writes, writes);
    EXPECT_EQ(observersOf(x).size(), 2u);
}

TEST_F(ObserverSelectionTest, UncheckedChannelLeavesListObserversAndWindow) {
    files.files["X"] = {"C", "Y"};
    store.observers().append(0, 1, {"X", 0, 0});
    store.observers().append(0, 1, {"X", 1, 0});
    store.window(0, 0)->addSeries("X", 2);
    store.window(0, 0)->addSeries("X", 2);
    SeriesSaveClick(c, items(true, false, true), files, store);
    EXPECT_EQ(files.files["X"], (std::vector<std::string>{"Y"}));
    EXPECT_EQ(observersOf(x), (ObserverLists::List{{"X", 0, 1}, {"X", 1, 0}}));
    // The window held C's own series and two named X, so 3 becomes 2.
    EXPECT_EQ(store.window(0, 0)->series.size(), 2u);  // only the first "X" went

    // The X that is left can still be found by name but gets no point, as the observer entry for
    // (0, 0) is gone.
    store.appendSample(0, 1, 45000, "5");
    EXPECT_EQ(store.findSeries(0, 0, "X")->size(), 0u);  // no longer fed
}

TEST_F(ObserverSelectionTest, UncheckedButNotListedStillDestroysItsSeries) {
    // The list names Q but not C, so there is nothing to take out of the file, yet the series in
    // C's window must still go.
    files.files["Y"] = {"Q"};
    store.window(0, 0)->addSeries("Y", 3);
    SeriesSaveClick(c, items(true, true, false), files, store);
    EXPECT_EQ(files.files["Y"], (std::vector<std::string>{"Q"}));
    EXPECT_EQ(store.findSeries(0, 0, "Y"), nullptr);
}

TEST_F(ObserverSelectionTest, OwnItemSkippedAndUnstartedChannelChangesNothing) {
    SeriesSaveClick(c, items(false, true, true), files, store);
    ASSERT_NE(store.findSeries(0, 0, "C"), nullptr);  // C keeps its own series
    EXPECT_EQ(observersOf(c).size(), 1u);

    FakeSeriesFiles untouched;
    // An index of -1 stands for a channel that is not started; either the device or the slot alone
    // must keep the click from writing a file.
    SeriesSaveClick({"C", -1, 0}, items(true, true, true), untouched, store);
    SeriesSaveClick({"C", 0, -1}, items(true, false, false), untouched, store);
    EXPECT_EQ(untouched.writes, 0);
}

}  // namespace
}  // namespace tessarin
