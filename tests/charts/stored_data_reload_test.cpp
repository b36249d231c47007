/*
 * Runs ReloadStoredData on real log files in a temporary directory and checks the points it puts
 * into the store's windows and the counters it returns for each channel. A test declares channels
 * with addChannel, writes their files with writeLog and then calls reload, which fixes the clock
 * and passes the number of threads and the piece size. The same channel list serves as the input
 * and as the name lookup, so channels must be added before reload runs. File reads pass through a
 * counting layer, which shows what was opened and how often.
 */
#include "charts/stored_data_reload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "charts/chart_settings.h"
#include "support/support.h"

namespace tessarin {
namespace {

constexpr uint32_t kRedA = 0x0000FF, kBlueB = 0xFF0000, kGreenC = 0x00FF00;

// The disk, counting every file read.
class CountingFiles final : public DataLogFiles {
public:
    bool folderExists(const std::string& p) override { return disk.folderExists(p); }
    bool fileExists(const std::string& p) override { return disk.fileExists(p); }
    bool readFile(const std::string& p, FileBuffer& out) override {
        // Reload may read from several threads, and the map cannot take concurrent changes. The
        // lock lasts through the disk read too, so reads run one after another here.
        std::lock_guard lock(mutex);
        ++reads[p];
        return disk.readFile(p, out);
    }
    DiskDataLogFiles disk;
    std::mutex mutex;
    // Keyed by path, so size() is the number of different files read. Counts add up over several
    // reloads within one test.
    std::map<std::string, int> reads;
};

class ReloadTest : public ::testing::Test {
protected:
    // A data-log file of `name`: header lines, then one record per (time, value).
    void writeLog(const std::string& name, int folder, int file,
                  const std::vector<std::pair<double, const char*>>& points, char sep = '.') {
        // Three header lines come before the records, and records are numbered from 1 again in
        // each file.
        std::string text = name + "\r\ntitle\r\n2\r\n";
        int record = 1;
        for (const auto& [t, v] : points) {
            char line[96];
            // Times are padded with zeros to 16 characters: 200.5 becomes 00200.5000000000.
            std::snprintf(line, sizeof line, "%d;%016.10f;%s\r\n", record++, t, v);
            text += line;
        }
        // This changes points in the header as well, so with another separator `name` must not
        // contain a point if the header is to keep it.
        for (char& c : text)
            if (c == '.' && sep != '.') c = sep;
        test::writeFile(dataFilePath(dataFolderPath(dir.str(), name, folder), name, file), text);
    }
    // `series` names the channels whose windows draw this one too: A with {"B"} gets a series A in
    // B's window. The window starts with the start-up axis format, so a full format afterwards
    // must come from the reload.
    void addChannel(const std::string& name, int d, int s, uint32_t colour,
                    std::vector<std::string> series = {}) {
        store.createChannelSeries(d, s, name, colour, false);
        channels.push_back({name, d, s, dir.str(), colour, std::move(series)});
    }
    std::vector<ReloadResult> reload(unsigned threads = 0, size_t pieceBytes = 0) {
        ReloadContext context;
        // A fixed time that a double holds exactly, so folderStartTime can be compared with ==.
        context.now = 45123.25;
        context.files = &files;
        context.maxThreads = threads;
        context.pieceBytes = pieceBytes;
        // A name that is not in the list, such as "Ghost", gives nullopt.
        auto lookup = [this](const std::string& name) -> std::optional<ChannelAddress> {
            for (const ReloadChannel& c : channels)
                if (c.name == name) return ChannelAddress{c.deviceIndex, c.slotIndex};
            return std::nullopt;
        };
        return ReloadStoredData(channels, lookup, store, context);
    }
    static std::vector<double> xs(const ChartSeries& s) {
        return {s.xData(), s.xData() + s.size()};
    }

    test::TempDir dir;
    CountingFiles files;
    SeriesStore store;
    std::vector<ReloadChannel> channels;
};

TEST_F(ReloadTest, LoadsOnlyTheLastFolderUpToTheFirstMissingFile) {
    addChannel("A", 0, 0, kRedA);
    writeLog("A", 1, 1, {{100.0, "9"}});
    writeLog("A", 2, 1, {{200.0, "1.5"}, {200.5, "2"}});
    writeLog("A", 2, 2, {{200.25, "3"}, {201.0, "-4"}});  // one point older than file 1's last
    writeLog("A", 2, 4, {{300.0, "5"}});                  // behind the gap: never read
    const auto results = reload();

    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].folderNumber, 2);
    // Files 1 and 2 exist and 3 is the first number missing. The counter of 4 is the sum of two
    // records from each file.
    EXPECT_EQ(results[0].fileNumber, 3);
    EXPECT_EQ(results[0].recordCounter, 4);
    EXPECT_EQ(results[0].folderStartTime, 45123.25);
    const ChartSeries& own = *store.window(0, 0)->series[0];
    // The points of both files are merged by time: 200.25 from file 2 lands between 200.0 and
    // 200.5 of file 1, and its value 3 must move with it to index 1.
    EXPECT_EQ(xs(own), (std::vector<double>{200.0, 200.25, 200.5, 201.0}));
    EXPECT_EQ(own.y(1), 3);
    EXPECT_EQ(own.y(3), -4);
    EXPECT_EQ(own.pointColour(2), kRedA);
    EXPECT_EQ(store.window(0, 0)->bottomAxisFormat, kBottomAxisFormatFull);
    // Just files 1 and 2 of folder 2 were read; folder 1 and the file behind the gap were left
    // alone.
    EXPECT_EQ(files.reads.size(), 2u);
}

TEST_F(ReloadTest, NoDataLeavesEverythingAtTheStart) {
    addChannel("A", 0, 0, kRedA);  // no folder at all
    addChannel("B", 0, 1, kBlueB);
    std::filesystem::create_directories(dataFolderPath(dir.str(), "B", 1));  // empty folder
    const auto results = reload();
    for (const ReloadResult& r : results) {
        // A missing folder and an empty one give the same result, with folders and files numbered
        // from 1.
        EXPECT_EQ(r.folderNumber, 1);
        EXPECT_EQ(r.fileNumber, 1);
        EXPECT_EQ(r.recordCounter, 0);
    }
    EXPECT_EQ(store.window(0, 0)->bottomAxisFormat, kBottomAxisFormatStartup);
    EXPECT_EQ(store.pointCount(), 0u);
}

TEST_F(ReloadTest, ListedWindowGetsTheChannelsSeriesAndUnknownNamesAreSkipped) {
    addChannel("A", 0, 0, kRedA, {"Ghost", "B"});
    addChannel("B", 2, 5, kBlueB);
    writeLog("A", 1, 1, {{10.0, "1"}, {11.0, "2"}});
    writeLog("A", 1, 2, {{12.0, "3"}});
    writeLog("B", 1, 1, {{10.5, "7"}});
    const auto results = reload();

    // Ghost leaves no entry. The listing works one way: A is drawn in B's window, but B's own list
    // still has a single entry.
    EXPECT_EQ(*store.observers().find(0, 0), (ObserverLists::List{{"A", 0, 0}, {"A", 2, 5}}));
    EXPECT_EQ(store.observers().find(2, 5)->size(), 1u);
    const ChartWindow& b = *store.window(2, 5);
    ASSERT_EQ(b.series.size(), 2u);  // B's own, then one series A for both files
    EXPECT_EQ(b.series[0]->size(), 1u);
    const ChartSeries& aInB = *b.series[1];
    EXPECT_EQ(aInB.title(), "A");
    EXPECT_EQ(aInB.colour(), kRedA);
    EXPECT_EQ(xs(aInB), (std::vector<double>{10.0, 11.0, 12.0}));
    EXPECT_EQ(aInB.pointColour(0), kRedA);
    EXPECT_EQ(b.bottomAxisFormat, kBottomAxisFormatFull);
    // A's three records count once, although they are drawn in two windows.
    EXPECT_EQ(results[0].recordCounter, 3);
    EXPECT_EQ(results[1].recordCounter, 1);
    EXPECT_EQ(results[0].fileNumber, 3);
}

TEST_F(ReloadTest, ReadsEachFileOnceForAllWindows) {
    addChannel("A", 0, 0, kRedA, {"B", "C"});
    addChannel("B", 0, 1, kBlueB);
    addChannel("C", 1, 0, kGreenC);
    std::vector<std::pair<double, const char*>> points;
    for (int i = 0; i < 1000; ++i) points.push_back({40000.0 + i / 1000.0, "1.25"});
    // The six files hold the same 1000 times, so the 6000 merged points contain each time six
    // times; the order check below accepts equal neighbours.
    for (int f = 1; f <= 6; ++f) writeLog("A", 1, f, points);
    reload();

    EXPECT_EQ(files.reads.size(), 6u);
    for (const auto& [path, count] : files.reads) EXPECT_EQ(count, 1) << path;
    for (auto [d, s] : {std::pair{0, 0}, {0, 1}, {1, 0}}) {
        const ChartSeries* a = store.findSeries(d, s, "A");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->size(), 6000u);
        EXPECT_TRUE(std::is_sorted(a->xData(), a->xData() + a->size()));
        EXPECT_EQ(a->y(5999), 1.25);
        // No room left unused, and the summary under half a byte a point.
        EXPECT_LE(a->allocatedBytes(), a->size() * 20 + a->size() / 2);
    }
}

// Bad lines leave no gaps, in every window and whatever the cut of the files into pieces
// and the number of threads.
TEST_F(ReloadTest, SkippedLinesLeaveNoGaps) {
    std::vector<double> wantX, wantY;
    for (int f = 1; f <= 3; ++f) {
        std::string text = "A\r\ntitle\r\n2\r\n";
        for (int i = 0; i < 300; ++i) {
            char time[32], line[64];
            std::snprintf(time, sizeof time, "%016.10f", 45000.0 + f + i / 997.0);
            if (i % 7 == 3) {
                std::snprintf(line, sizeof line, "%d;%s;bad\r\n", i, time);
            } else {
                std::snprintf(line, sizeof line, "%d;%s;%d\r\n", i, time, f * 1000 + i);
                // The expected time is parsed from the printed text, because i / 997.0 loses
                // digits when it is written with ten decimals.
                wantX.push_back(std::strtod(time, nullptr));
                wantY.push_back(f * 1000 + i);
            }
            text += line;
            if (i % 50 == 0) text += "\r\n";
        }
        test::writeFile(dataFilePath(dataFolderPath(dir.str(), "A", 1), "A", f), text);
    }
    // A record line is about 27 bytes long, so pieces of 100 bytes hold only a few lines, and many
    // pieces contain a bad or blank one.
    for (auto [threads, pieceBytes] :
         {std::pair{1u, size_t(0)}, {1u, size_t(100)}, {8u, size_t(100)}, {8u, size_t(3000)}}) {
        // The files stay on disk, but store and channels start anew; otherwise points of the
        // previous round would be counted again.
        store = SeriesStore();
        channels.clear();
        addChannel("A", 0, 0, kRedA, {"B"});
        addChannel("B", 0, 1, kBlueB);
        const auto results = reload(threads, pieceBytes);
        EXPECT_EQ(results[0].recordCounter, int64_t(wantX.size()));
        for (int slot : {0, 1}) {
            const ChartSeries& a = *store.findSeries(0, slot, "A");
            EXPECT_EQ(xs(a), wantX) << threads << " threads, pieces of " << pieceBytes;
            EXPECT_EQ(std::vector<double>(a.yData(), a.yData() + a.size()), wantY);
            const MinMax extent = a.valueRange(0, a.size());
            EXPECT_EQ(extent.min, *std::min_element(wantY.begin(), wantY.end()));
            EXPECT_EQ(extent.max, *std::max_element(wantY.begin(), wantY.end()));
            EXPECT_EQ(std::count(a.colourData(), a.colourData() + a.size(), kRedA),
                      std::ptrdiff_t(a.size()));
        }
    }
}

TEST_F(ReloadTest, OneThreadAndManyGiveTheSamePoints) {
    addChannel("A", 0, 0, kRedA);
    std::vector<std::pair<double, const char*>> points;
    // 7919 and 500 share no factor, so each of the 500 times occurs once per file but out of order
    // (0, 419, 338, ...), and the reload has to sort them.
    for (int i = 0; i < 500; ++i) points.push_back({45000.0 + (i * 7919 % 500) / 500.0, "2"});
    for (int f = 1; f <= 5; ++f) writeLog("A", 1, f, points);
    reload(1);
    const std::vector<double> single = xs(*store.window(0, 0)->series[0]);
    // Creating the channel again empties its series; without this the second reload would add 2500
    // points to the first 2500.
    store.createChannelSeries(0, 0, "A", kRedA, false);
    reload(8);
    EXPECT_EQ(xs(*store.window(0, 0)->series[0]), single);
    EXPECT_TRUE(std::is_sorted(single.begin(), single.end()));
    EXPECT_EQ(single.size(), 2500u);
}

TEST_F(ReloadTest, CommaDecimalSeparator) {
    // The store must be replaced before addChannel, which creates the channel's window in it. The
    // separator is set nowhere else, so the reload has to take it from the store.
    store = SeriesStore(',');
    addChannel("A", 0, 0, kRedA);
    writeLog("A", 1, 1, {{41310.25, "-12.5"}}, ',');
    reload();
    const ChartSeries& own = *store.window(0, 0)->series[0];
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own.x(0), 41310.25);
    EXPECT_EQ(own.y(0), -12.5);
}

}  // namespace
}  // namespace tessarin
