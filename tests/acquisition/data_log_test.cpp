#include "acquisition/data_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "acquisition/date_time.h"
#include "support/support.h"

namespace tessarin {
namespace {

namespace fs = std::filesystem;

// Lines of a CR LF file; a line without its CR LF shows up marked.
std::vector<std::string> fileLines(const fs::path& file) {
    const std::string text = test::readFile(file);
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back("<unterminated>" + text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

struct Record {
    int number;
    std::string time, value;
};

Record parseRecord(const std::string& line) {
    const size_t a = line.find(';'), b = line.find(';', a + 1);
    if (a == std::string::npos || b == std::string::npos) return {INT_MIN, line, ""};
    return {std::stoi(line.substr(0, a)), line.substr(a + 1, b - a - 1), line.substr(b + 1)};
}

struct Sample {
    double time;
    std::string value;
};

// Channel Temp as right after its start: folder 1, file 1, nothing written yet; files of an
// hour, folders of a day.
void startTemp(DeviceStr_& slot, const std::string& logDirectory, double now) {
    slot.logDirectory = logDirectory;
    slot.channelName = "Temp";
    slot.title = "Boiler";
    slot.valueFormatIndex = "2";
    slot.newFileInterval = 60;
    slot.newFolderInterval = 24;
    slot.folderNumber = 1;
    slot.fileNumber = 1;
    slot.folderStartTime = now;
    slot.fileStartTime = 0;
    slot.lastFlushTime = 0;
    slot.active = true;
}

class DataLogTest : public ::testing::Test {
public:
    void SetUp() override {
        startChannel();
        env.report = [this](const std::string& text) { reports.push_back(text); };
        env.synced = [this](const std::string& path) { synced.push_back(path); };
    }
    void startChannel() { startTemp(slot, dir.str() + "/Logs", clock.now()); }

    fs::path folder(int f) const { return DataLogFolderPath(slot, f); }
    fs::path file(int f, int n) const { return DataLogFilePath(slot, f, n); }

    // One reading stamped with the wall clock, then a second passes.
    int sample(const std::string& value = "12.34") {
        const double t = clock.now();
        sent.push_back({t, value});
        const int result = WriteDataLog(slot, recordNumber, t, value, env);
        clock.advanceMs(1000);
        return result;
    }
    int samples(int count) {
        int failures = 0;
        for (int i = 0; i < count; ++i) failures += sample(std::to_string(i % 97)) == 0;
        return failures;
    }
    int shutdown() {
        slot.flushNow = true;
        slot.active = false;
        return WriteDataLog(slot, recordNumber, 0, "0", env);
    }

    // Every record of a folder in file order; each file must carry the header once.
    std::vector<Record> folderRecords(int f, int firstFile = 1) {
        std::vector<Record> out;
        for (int n = firstFile; fs::exists(file(f, n)); ++n) {
            const auto lines = fileLines(file(f, n));
            EXPECT_GE(lines.size(), 4u) << file(f, n);
            if (lines.size() < 3) continue;
            EXPECT_EQ(lines[0], "Temp");
            EXPECT_EQ(lines[1], "Boiler");
            EXPECT_EQ(lines[2], "2");
            for (size_t i = 3; i < lines.size(); ++i) out.push_back(parseRecord(lines[i]));
        }
        return out;
    }
    // The records must be exactly the samples sent, once each and in order.
    void expectAllSent(const std::vector<Record>& records, size_t from = 0) {
        ASSERT_EQ(records.size(), sent.size() - from);
        for (size_t i = 0; i < records.size(); ++i) {
            ASSERT_EQ(records[i].time, formatDays(sent[from + i].time, '.')) << i;
            ASSERT_EQ(records[i].value, sent[from + i].value) << i;
        }
    }

    test::TempDir dir;
    test::VirtualClock clock{makeDateTime(2013, 2, 5, 10, 0, 0)};
    LogEnvironment env{clock, {}};
    DeviceStr_ slot;
    int32_t recordNumber = 0;  // a new thread's
    std::vector<Sample> sent;
    std::vector<std::string> reports;  // what the user was shown
    std::vector<std::string> synced;   // files made durable
};

size_t countContaining(const std::vector<std::string>& texts, const std::string& part) {
    return size_t(std::count_if(texts.begin(), texts.end(), [&](const std::string& t) {
        return t.find(part) != std::string::npos;
    }));
}

TEST(DataLogFormat, RecordsAndPaths) {
    struct Case {
        int number;
        double time;
        const char* value;
        char sep;
        const char* text;
    } cases[] = {
        {17, 41310.5, "12.34", '.', "17;41310.5000000000;12.34"},
        {17, 41310.5, "12,34", ',', "17;41310,5000000000;12,34"},
        {0, 1500.0 / 86400000.0, "-1", '.', "0;00000.0000173611;-1"},
        {INT_MAX, 41310.4166666666666, "0", '.', "2147483647;41310.4166666667;0"},
    };
    for (const auto& c : cases) {
        std::string out = "x\r\n";
        AppendDataLogRecord(out, c.number, c.time, c.value, c.sep);
        EXPECT_EQ(out, std::string("x\r\n") + c.text);
    }

    DeviceStr_ slot;
    slot.logDirectory = "/var/log/tess";
    slot.channelName = "Temp";
    EXPECT_EQ(DataLogFolderPath(slot, 12), "/var/log/tess/Temp_12");
    EXPECT_EQ(DataLogFilePath(slot, 2, 105), "/var/log/tess/Temp_2/Temp_105.txt");
    EXPECT_EQ(ErrorLogPath(slot), "/var/log/tess/Temp_error.txt");
}

TEST_F(DataLogTest, NewChannelFillsFilesAndFoldersEverySecond) {
    EXPECT_EQ(sample(), 1);
    EXPECT_EQ(test::readFile(file(1, 1)), "Temp\r\nBoiler\r\n2\r\n0;41310.4166666667;12.34\r\n");
    EXPECT_EQ(slot.fileNumber, 2);
    samples(9);  // one a second: each is written as it comes
    EXPECT_EQ(fileLines(file(1, 1)).size(), 3u + 10u);
    EXPECT_EQ(parseRecord(fileLines(file(1, 1)).back()).number, 9);

    // An hour after the first file was started, the next flush starts the second one, and
    // the first one was made durable before it.
    while (clock.now() < makeDateTime(2013, 2, 5, 11, 0, 2)) sample();
    ASSERT_TRUE(fs::exists(file(1, 2)));
    EXPECT_FALSE(fs::exists(file(1, 3)));
    EXPECT_EQ(countContaining(synced, "Temp_1/Temp_1.txt"), 2u);  // created, then left
    EXPECT_EQ(countContaining(synced, "Temp_1/Temp_2.txt"), 1u);
    const auto first = fileLines(file(1, 1));
    const auto second = fileLines(file(1, 2));
    ASSERT_GE(second.size(), 4u);
    EXPECT_EQ(parseRecord(second[3]).number, parseRecord(first.back()).number + 1);

    // A day after the folder was started, a new folder with record number 1.
    while (clock.now() < makeDateTime(2013, 2, 6, 10, 1, 0)) sample();
    EXPECT_EQ(slot.folderNumber, 2);
    const auto records1 = folderRecords(1);
    const auto records2 = folderRecords(2);
    ASSERT_TRUE(fs::exists(file(2, 1)));
    EXPECT_FALSE(fs::exists(file(2, 2)));
    int lastFile = 1;
    while (fs::exists(file(1, lastFile + 1))) ++lastFile;
    EXPECT_EQ(countContaining(synced, file(1, lastFile).string()), 2u);  // the folder's last
    size_t restart = 0;
    while (restart < records2.size() && records2[restart].number != 1) ++restart;
    ASSERT_LT(restart, records2.size());
    const double dayLater = makeDateTime(2013, 2, 6, 10, 0, 0);
    const size_t firstOfFolder = records1.size() + restart;
    EXPECT_GE(sent[firstOfFolder].time, dayLater - 1e-9);
    EXPECT_LT(sent[firstOfFolder - 1].time, dayLater + 1e-9);
    for (size_t i = 0; i < records1.size(); ++i) ASSERT_EQ(records1[i].number, int(i));

    // Shutdown: the pending records reach the current file durably, no record is added.
    clock.advanceMs(-500);
    sample();  // half a second after the last write: pending
    ASSERT_FALSE(slot.pendingLogText.empty());
    const int32_t numberBefore = recordNumber;
    synced.clear();
    EXPECT_EQ(shutdown(), 1);
    EXPECT_EQ(recordNumber, numberBefore);
    EXPECT_FALSE(slot.flushNow);
    EXPECT_TRUE(slot.pendingLogText.empty());
    EXPECT_EQ(synced, std::vector<std::string>{file(2, 1).string()});
    auto all = folderRecords(1);
    const auto rest = folderRecords(2);
    all.insert(all.end(), rest.begin(), rest.end());
    expectAllSent(all);
    // A stop with nothing pending still makes the last append durable.
    synced.clear();
    EXPECT_EQ(shutdown(), 1);
    EXPECT_EQ(synced, std::vector<std::string>{file(2, 1).string()});
    EXPECT_TRUE(reports.empty());
}

TEST_F(DataLogTest, RecordsReachTheFileWithinASecondOneAppendASecond) {
    // 10 samples a second, as a 100 ms channel delivers them, from 100 ms after the start.
    std::vector<double> times;
    uintmax_t lastSize = 0;
    int appends = 0;
    for (int i = 1; i <= 300; ++i) {
        clock.advanceMs(100);
        times.push_back(clock.now());
        ASSERT_EQ(WriteDataLog(slot, recordNumber, times.back(), "1.00", env), 1);
        if (!fs::exists(file(1, 1))) continue;
        const uintmax_t size = fs::file_size(file(1, 1));
        appends += size != lastSize;
        lastSize = size;
        const size_t onDisk = fileLines(file(1, 1)).size() - 3;
        // Every record sampled a second or more ago is on disk.
        size_t due = 0;
        while (due < times.size() && times[due] <= clock.now() - 1.0 / 86400 + 1e-9) ++due;
        ASSERT_GE(onDisk, due) << "sample " << i;
    }
    EXPECT_LE(appends, 31);  // 30 s of samples: about one append a second, never more
    EXPECT_GE(appends, 29);
}

TEST_F(DataLogTest, ReadingsShownAsZeroAreRecorded) {
    sample("0");
    sample("0.00");
    EXPECT_EQ(shutdown(), 1);
    EXPECT_EQ(recordNumber, 2);
    const auto lines = fileLines(file(1, 1));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], "0;41310.4166666667;0");
    EXPECT_EQ(lines[4], "1;" + formatDays(sent[1].time, '.') + ";0.00");
}

TEST_F(DataLogTest, ShutdownBeforeTheFirstFileOfAFolderStartsIt) {
    // Just after a new folder: nothing written there yet, the last flush a moment ago.
    slot.folderNumber = 2;
    slot.lastFlushTime = clock.now();
    recordNumber = 1;
    sample();
    EXPECT_FALSE(fs::exists(folder(2)));
    EXPECT_EQ(shutdown(), 1);
    expectAllSent(folderRecords(2));
    EXPECT_EQ(slot.fileNumber, 2);
    EXPECT_FALSE(fs::exists(file(2, 0)));

    // The forced flush was a one-off: after a restart records wait for the periodic write.
    slot.lastFlushTime = clock.now();
    slot.active = true;
    sample();
    EXPECT_EQ(folderRecords(2).size(), 1u);
    EXPECT_FALSE(slot.pendingLogText.empty());
}

TEST_F(DataLogTest, FailedWritesKeepRecordsUntilTheFileTakesThem) {
    struct Obstacle {
        const char* name;
        bool available, beforeFirstFile;
        std::function<void(DataLogTest&)> put, remove;
    };
    const fs::path aside = dir.path() / "aside";
    // A short write: the kernel takes the part of a block that fits under the limit.
    rlimit savedLimit{};
    void (*savedHandler)(int) = nullptr;
    const auto limitFileSize = [&](uintmax_t bytes) {
        getrlimit(RLIMIT_FSIZE, &savedLimit);
        savedHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit low = savedLimit;
        low.rlim_cur = rlim_t(bytes);
        setrlimit(RLIMIT_FSIZE, &low);
    };
    const auto restoreFileSize = [&](DataLogTest&) {
        setrlimit(RLIMIT_FSIZE, &savedLimit);
        signal(SIGXFSZ, savedHandler);
    };
    const Obstacle obstacles[] = {
        {"a file where the folder should be", true, true,
         [](DataLogTest& t) { test::writeFile(t.folder(1), "x"); },
         [](DataLogTest& t) { fs::remove(t.folder(1)); }},
        {"the folder replaced by a file", true, false,
         [&](DataLogTest& t) {
             fs::rename(t.folder(1), aside);
             test::writeFile(t.folder(1), "x");
         },
         [&](DataLogTest& t) {
             fs::remove(t.folder(1));
             fs::rename(aside, t.folder(1));
         }},
        {"a current file that takes no data", fs::exists("/dev/full"), false,
         [&](DataLogTest& t) {
             fs::rename(t.file(1, 1), aside);
             fs::create_symlink("/dev/full", t.file(1, 1));
         },
         [&](DataLogTest& t) {
             fs::remove(t.file(1, 1));
             fs::rename(aside, t.file(1, 1));
         }},
        {"a file size limit reached inside the first file", true, true,
         [&](DataLogTest&) { limitFileSize(10); }, restoreFileSize},
        {"a file size limit reached inside a block", true, false,
         [&](DataLogTest& t) { limitFileSize(fs::file_size(t.file(1, 1)) + 100); },
         restoreFileSize},
    };
    for (const auto& o : obstacles) {
        SCOPED_TRACE(o.name);
        if (!o.available) continue;
        startChannel();
        sent.clear();
        recordNumber = 0;
        slot.pendingLogText.clear();
        fs::remove_all(slot.logDirectory);
        fs::create_directories(slot.logDirectory);
        reports.clear();
        if (!o.beforeFirstFile) sample();
        const std::string before = o.beforeFirstFile ? "" : test::readFile(file(1, 1));

        o.put(*this);
        EXPECT_GE(samples(120), 60);  // the write is retried about every second
        o.remove(*this);
        EXPECT_EQ(slot.fileNumber, o.beforeFirstFile ? 1 : 2);  // still aiming at the first file
        if (!o.beforeFirstFile) {
            // Appends that fitted went in whole; none was cut or written twice.
            const std::string after = test::readFile(file(1, 1));
            EXPECT_EQ(after.rfind(before, 0), 0u);
            for (const auto& line : fileLines(file(1, 1)))
                EXPECT_EQ(line.find("<unterminated>"), std::string::npos);
        } else {
            EXPECT_FALSE(fs::exists(file(1, 1)));
        }
        // Told once when writing failed, with the records kept...
        ASSERT_EQ(reports.size(), 1u) << (reports.empty() ? "" : reports.back());
        EXPECT_EQ(reports[0].rfind("Temp : DATA LOG WRITE FAILED (", 0), 0u) << reports[0];
        EXPECT_NE(reports[0].find("), RECORDS KEPT"), std::string::npos) << reports[0];

        EXPECT_EQ(samples(60), 0);
        // ...and once when it works again.
        EXPECT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports.back(), "Temp : DATA LOG WRITING RESUMED");
        EXPECT_FALSE(fs::exists(file(1, 2)));
        EXPECT_EQ(shutdown(), 1);
        expectAllSent(folderRecords(1));
        EXPECT_FALSE(fs::exists(file(1, 0)));
        EXPECT_EQ(UnwrittenRecordCount(slot), 0u);
        EXPECT_EQ(countContaining(fileLines(ErrorLogPath(slot)), "DATA LOG WRITING RESUMED"), 1u);
    }
}

TEST_F(DataLogTest, MissingCurrentFileStartsANewFileWithItsHeader) {
    const std::string moved = dir.str() + "/Moved";
    struct Case {
        const char* name;
        std::function<void(DataLogTest&)> lose;
        int samplesAfter;  // 0: the exit's forced write is the next write
    } cases[] = {
        {"file deleted", [](DataLogTest& t) { fs::remove(t.file(1, 1)); }, 5},
        {"folder deleted", [](DataLogTest& t) { fs::remove_all(t.folder(1)); }, 5},
        {"log directory changed", [&](DataLogTest& t) { t.slot.logDirectory = moved; }, 5},
        {"file deleted before the exit", [](DataLogTest& t) { fs::remove(t.file(1, 1)); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir.path() / "Logs");
        fs::remove_all(moved);
        startChannel();
        sent.clear();
        recordNumber = 0;
        sample();  // file 1 started; the next write appends to it
        sample();
        c.lose(*this);
        clock.advanceMs(-500);
        sample();  // pending: half a second after the last write
        EXPECT_EQ(samples(c.samplesAfter), 0);
        EXPECT_EQ(shutdown(), 1);
        EXPECT_FALSE(fs::exists(file(1, 1)));
        ASSERT_TRUE(fs::exists(file(1, 2)));
        EXPECT_EQ(slot.fileNumber, 3);
        const auto records = folderRecords(1, 2);  // with the header
        expectAllSent(records, 2);                 // all but the two that went with the lost file
        EXPECT_EQ(records.front().number, 2);
        EXPECT_TRUE(reports.empty()) << reports.front();
    }
}

TEST_F(DataLogTest, BoundedPendingTextDropsOldestRecordsAndSaysSo) {
    env.maxPendingText = 1000;
    test::writeFile(folder(1), "x");
    for (int i = 0; i < 200; ++i) {
        sample(std::to_string(i));
        ASSERT_LE(slot.pendingLogText.size(), env.maxPendingText);
    }
    fs::remove(folder(1));
    EXPECT_EQ(shutdown(), 1);

    const auto records = folderRecords(1);
    ASSERT_FALSE(records.empty());
    ASSERT_LT(records.size(), sent.size());
    const size_t dropped = sent.size() - records.size();
    expectAllSent(records, dropped);  // the newest survive, whole and in order
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].number, int(dropped + i));

    size_t reported = 0;
    auto lines = fileLines(ErrorLogPath(slot));
    std::erase_if(lines, [](const std::string& l) { return l.find("RECORDS DROPPED") == l.npos; });
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        const size_t at = line.find(" Temp : DATA LOG WRITE FAILED, ");
        ASSERT_EQ(at, 23u) << line;
        const size_t n = std::stoul(line.substr(at + 31));
        EXPECT_EQ(line.substr(line.size() - 16), " RECORDS DROPPED");
        EXPECT_GT(n, 1u);  // cut in batches, not one line per sample
        reported += n;
    }
    EXPECT_EQ(reported, dropped);
    // The user saw the failure, the first cut and, after it, how many went in all.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[1], lines[0].substr(24));
    EXPECT_EQ(reports[2], "Temp : DATA LOG WRITING RESUMED, " + std::to_string(dropped) +
                              " RECORDS WERE DROPPED");
    EXPECT_EQ(UnwrittenRecordCount(slot), dropped);
}

TEST_F(DataLogTest, FullDiskIsReportedOnceAndRecordsWaitForSpace) {
    const fs::path disk = dir.path() / "disk";
    fs::create_directories(disk);
    if (mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=128k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                     << "); the file size limit cases stand in for a full disk";
    struct Unmount {
        fs::path at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    slot.logDirectory = (disk / "Logs").string();

    // Fill the disk to the last byte.
    const fs::path filler = disk / "filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, "x", 1) > 0) {
    }
    ::close(fd);

    EXPECT_EQ(samples(30), 30);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("No space left on device"), std::string::npos) << reports[0];
    EXPECT_FALSE(fs::exists(file(1, 1)));
    fs::remove(filler);
    EXPECT_EQ(samples(5), 0);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], "Temp : DATA LOG WRITING RESUMED");
    EXPECT_EQ(shutdown(), 1);
    expectAllSent(folderRecords(1));
}

// A long failure grows the buffer; once the backlog is written, a running channel holds
// about what a second of its records takes again.
TEST_F(DataLogTest, BufferGrownByABacklogShrinksOnceWritingResumes) {
    test::writeFile(folder(1), "x");
    for (int i = 0; i < 20000; ++i) {  // about 600 KB
        WriteDataLog(slot, recordNumber, clock.now(), std::to_string(i), env);
        clock.advanceMs(10);
    }
    ASSERT_GT(slot.pendingLogText.size(), 500000u);
    fs::remove(folder(1));
    EXPECT_EQ(samples(3), 0);
    EXPECT_LT(slot.pendingLogText.capacity(), 16384u);
    EXPECT_EQ(shutdown(), 1);
    EXPECT_EQ(folderRecords(1).size(), 20003u);
}

TEST_F(DataLogTest, SharedBudgetBoundsEveryChannelsPendingTextTogether) {
    PendingBudget budget(256u << 10);
    env.budget = &budget;
    DeviceStr_ flow;
    startTemp(flow, slot.logDirectory, clock.now());
    flow.channelName = "Flow";
    int32_t flowNumber = 0;
    test::writeFile(folder(1), "x");  // neither channel can write
    test::writeFile(DataLogFolderPath(flow, 1), "x");
    const int kSamples = 20000;  // about 600 KB each
    for (int i = 0; i < kSamples; ++i) {
        const double t = clock.now();
        WriteDataLog(slot, recordNumber, t, std::to_string(i), env);
        WriteDataLog(flow, flowNumber, t, std::to_string(i), env);
        clock.advanceMs(10);
        // What is counted is the memory the buffers hold, not the text in them.
        const size_t held = slot.pendingLogText.capacity() + flow.pendingLogText.capacity();
        ASSERT_LE(budget.used(), budget.limit());
        ASSERT_GE(budget.used(), held);
        ASSERT_LE(budget.used(), held + held / 16 + 16384);
    }
    fs::remove(folder(1));
    fs::remove(DataLogFolderPath(flow, 1));
    EXPECT_EQ(shutdown(), 1);
    flow.flushNow = true;
    EXPECT_EQ(WriteDataLog(flow, flowNumber, 0, "0", env), 1);
    EXPECT_EQ(budget.used(), 0u);
    // Stopped channels keep no buffer the budget no longer counts.
    EXPECT_EQ(slot.pendingLogText.capacity(), PendingText().capacity());
    EXPECT_EQ(flow.pendingLogText.capacity(), PendingText().capacity());

    for (DeviceStr_* s : {&slot, &flow}) {
        SCOPED_TRACE(s->channelName);
        const auto lines = fileLines(DataLogFilePath(*s, 1, 1));
        ASSERT_GT(lines.size(), 3u);
        const uint64_t onDisk = lines.size() - 3;
        // Both gave up records; what was kept is the newest, whole and without a gap.
        EXPECT_GT(s->droppedRecords, 0u);
        EXPECT_EQ(onDisk + s->droppedRecords, uint64_t(kSamples));
        EXPECT_EQ(UnwrittenRecordCount(*s), s->droppedRecords);
        EXPECT_EQ(parseRecord(lines[3]).number, int(s->droppedRecords));
        EXPECT_EQ(parseRecord(lines.back()).number, kSamples - 1);
        EXPECT_EQ(countContaining(reports, s->channelName + " : DATA LOG WRITING RESUMED, " +
                                               std::to_string(s->droppedRecords) +
                                               " RECORDS WERE DROPPED"),
                  1u);
    }
}

// The wall clock shared by a polling thread and the shutdown on another thread.
class SharedClock final : public Clock {
public:
    int64_t counter() override { return 0; }
    int64_t frequency() override { return 1; }
    void sleepMs(uint32_t) override {}
    double now() override { return now_.load(); }
    void set(double t) { now_.store(t); }

private:
    std::atomic<double> now_{0};
};

TEST(DataLogConcurrency, ShutdownWritesBesidePollingKeepEveryRecordOnce) {
    test::TempDir dir;
    SharedClock clock;
    const double start = makeDateTime(2013, 2, 5, 10, 0, 0);
    clock.set(start);
    LogEnvironment env{clock, {}};
    DeviceStr_ slot;
    startTemp(slot, dir.str(), start);
    int32_t recordNumber = 0;

    constexpr int kSamples = 20000, kShutdowns = 20;
    std::atomic<int> progress{0};
    std::thread polling([&] {
        for (int i = 0; i < kSamples; ++i) {
            const double t = start + i / 86400.0;
            clock.set(t);
            WriteDataLog(slot, recordNumber, t, std::to_string(i), env);
            progress.store(i + 1);
        }
    });
    for (int k = 1; k <= kShutdowns; ++k) {
        while (progress.load() < k * kSamples / (kShutdowns + 1)) std::this_thread::yield();
        slot.flushNow = true;
        WriteDataLog(slot, recordNumber, 0, "0", env);
    }
    polling.join();
    slot.flushNow = true;
    WriteDataLog(slot, recordNumber, 0, "0", env);

    int expected = 0;
    for (int n = 1; n < slot.fileNumber; ++n) {
        const auto lines = fileLines(DataLogFilePath(slot, 1, n));
        ASSERT_GE(lines.size(), 3u);
        for (size_t i = 3; i < lines.size(); ++i, ++expected) {
            const Record r = parseRecord(lines[i]);
            ASSERT_EQ(r.number, expected);
            ASSERT_EQ(r.value, std::to_string(expected));
        }
    }
    EXPECT_EQ(expected, kSamples);
    EXPECT_GT(slot.fileNumber, 3);
}

}  // namespace
}  // namespace tessarin
