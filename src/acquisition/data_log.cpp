#include "acquisition/data_log.h"

#include <errno.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "acquisition/date_time.h"
#include "acquisition/log_file_append.h"

namespace tessarin {

namespace {

constexpr double kSecondsPerDay = 86400.0;
// Records reach their file about a second after their sampling, so a kill or a crash loses
// no more than that; one append per channel per second keeps the cost small.
constexpr double kFlushSeconds = 1.0;
// Sample times are stamped in steps of 8.64 us: a channel read every second writes every
// sample as it comes.
constexpr double kFlushTolerance = 1e-4;
// Pending text grows by a sixteenth at a time, plus this; a flushed buffer keeps room for
// about twice what its last write took, and gives back the rest (grown by a long failure).
constexpr size_t kPendingGrowthSlack = 256;
constexpr size_t kKeptPendingSlack = 4u << 10;
// A cut for the shared budget frees at least this much, so that a lasting failure logs one
// line per large cut, not one per sample.
constexpr size_t kMinBudgetCut = 64u << 10;

// Whether a span of days exceeds an interval field (taken as unsigned), the interval being
// rounded as the files round times. Rounding moves it by far less than 1e-6 day, so the
// costly rounding is skipped while the span is clearly shorter (every sample asks).
bool exceedsInterval(double span, int32_t interval, double unitsPerDay) {
    const double days = double(uint32_t(interval)) / unitsPerDay;
    return span > days - 1e-6 && span > roundDays10(days);
}

// A text for the user: the error log and, where there is one, the message panel.
void say(const DeviceStr_& slot, const std::string& text, const LogEnvironment& env) {
    WriteErrorLog(slot, text, env);
    if (env.report) env.report(text);
}

void syncFile(const std::string& path, const LogEnvironment& env) {
    if (SyncFileData(path) && env.synced) env.synced(path);
}

std::string currentFile(const DeviceStr_& slot) {
    return DataLogFilePath(slot, slot.folderNumber, slot.fileNumber - 1);
}

// Whether the current file has been started (a folder's first file may not be yet).
bool hasCurrentFile(const DeviceStr_& slot) {
    return slot.fileStartTime != 0 && slot.fileNumber > 1;
}

// Moves text[from..] into a buffer of about `capacity` bytes (a string itself would at least
// double it when growing, and never shrink it when cut).
void setCapacity(PendingText& text, size_t capacity, size_t from = 0) {
    PendingText moved;
    moved.reserve(PendingTextCapacity(std::max(capacity, text.size() - from)));
    moved.append(text, from);
    text.swap(moved);
}

void reservePending(PendingText& pending, size_t more) {
    const size_t need = pending.size() + more;
    if (need > pending.capacity()) setCapacity(pending, need + need / 16 + kPendingGrowthSlack);
}

void chargeBudget(DeviceStr_& slot, const LogEnvironment& env) {
    if (!env.budget) return;
    // The memory held, which is what the budget bounds: a buffer may be far larger than its text.
    const size_t held = PendingTextHeldBytes(slot.pendingLogText);
    env.budget->charge(int64_t(held) - int64_t(slot.pendingCharged));
    slot.pendingCharged = held;
}

// Drops at least `bytes` of the oldest pending text, in whole records, and says so: every cut
// in the error log, the first of a failure also on the panel.
void dropOldest(DeviceStr_& slot, size_t bytes, const LogEnvironment& env) {
    PendingText& pending = slot.pendingLogText;
    size_t cut = std::min(bytes, pending.size());
    if (cut == 0) return;
    const size_t lineEnd = pending.find('\n', cut - 1);
    cut = lineEnd == PendingText::npos ? pending.size() : lineEnd + 1;
    const auto dropped =
        uint64_t(std::count(pending.begin(), pending.begin() + ptrdiff_t(cut), '\n'));
    const size_t kept = pending.size() - cut;
    setCapacity(pending, kept + kept / 16 + kPendingGrowthSlack, cut);
    const bool firstOfFailure = slot.droppedRecords == slot.droppedAtFailure;
    slot.droppedRecords += dropped;
    const std::string text = slot.channelName + " : DATA LOG WRITE FAILED, " +
                             std::to_string(dropped) + " RECORDS DROPPED";
    WriteErrorLog(slot, text, env);
    if (firstOfFailure && env.report) env.report(text);
}

// Keeps the pending text under the channel's bound and, while its writes fail, the pending
// text of all channels under the shared budget. The channel's cut goes well below its bound
// and a budget cut takes a quarter of the channel's text, both for large cuts.
void boundPending(DeviceStr_& slot, const LogEnvironment& env) {
    const size_t size = slot.pendingLogText.size();
    if (size > env.maxPendingText) dropOldest(slot, size - env.maxPendingText / 4 * 3, env);
    chargeBudget(slot, env);
    if (!env.budget || !slot.logWriteFailing) return;  // a working channel writes within 1 s
    const size_t excess = env.budget->excess();
    if (excess == 0) return;
    dropOldest(slot, std::max({excess, slot.pendingLogText.size() / 4, kMinBudgetCut}), env);
    chargeBudget(slot, env);
}

// Empties the text just written; a buffer grown by a backlog shrinks to what the next
// writes take, about as much as this one.
void clearWritten(PendingText& pending) {
    const size_t written = pending.size();
    pending.clear();
    if (pending.capacity() > 2 * written + kKeptPendingSlack) setCapacity(pending, written);
}

// Writes the pending text; returns 0, or the errno of a write that failed, which leaves the
// text pending and the file state as it was, so the next flush retries. `path` is the file.
int flushPending(DeviceStr_& slot, double sampleTime, bool durable, const LogEnvironment& env,
                 std::string& path) {
    const double now = env.clock.now();
    // A folder whose first file is not written yet (file start time 0) starts it, also from
    // the shutdown's empty sample, whose time 0 would otherwise aim below the first file.
    bool newFile = exceedsInterval(sampleTime - slot.fileStartTime, slot.newFileInterval, 1440) ||
                   slot.fileStartTime == 0;
    // Paced on sample times (they do not follow steps of the wall clock), and also paces
    // retries after a failure.
    slot.lastFlushTime = sampleTime != 0 ? sampleTime : now;
    int error = 0;
    if (!newFile) {
        path = currentFile(slot);
        if (AppendWholeToFile(path, {}, slot.pendingLogText, false, durable, &error)) {
            if (durable && env.synced) env.synced(path);
            clearWritten(slot.pendingLogText);
            return 0;
        }
        // The file was moved or deleted, or the log directory changed since it was started:
        // the records start a new file instead of waiting for one.
        if (error != ENOENT) return error;
    } else if (hasCurrentFile(slot)) {
        syncFile(currentFile(slot), env);  // the file left behind is complete
    }
    // Only a new file needs its folder made: an append found the folder there.
    const std::string folder = DataLogFolderPath(slot, slot.folderNumber);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::string header = slot.channelName;
    header += "\r\n";
    header += slot.title;
    header += "\r\n";
    header += slot.valueFormatIndex;
    header += "\r\n";
    path = DataLogFilePath(slot, slot.folderNumber, slot.fileNumber);
    if (!AppendWholeToFile(path, header, slot.pendingLogText, true, true, &error)) return error;
    if (env.synced) env.synced(path);
    // The new file's name, and a new folder's, reach the disk too.
    SyncFolder(folder);
    SyncFolder(slot.logDirectory);
    ++slot.fileNumber;
    slot.fileStartTime = now;
    clearWritten(slot.pendingLogText);
    return 0;
}

// A flush that tells the user when writing fails, once until it works again, and then that.
int flushAndReport(DeviceStr_& slot, double sampleTime, bool durable, const LogEnvironment& env) {
    std::string path;
    const int error = flushPending(slot, sampleTime, durable, env, path);
    if (error == 0) {
        if (slot.logWriteFailing) {
            slot.logWriteFailing = false;
            std::string text = slot.channelName + " : DATA LOG WRITING RESUMED";
            if (const uint64_t dropped = slot.droppedRecords - slot.droppedAtFailure)
                text += ", " + std::to_string(dropped) + " RECORDS WERE DROPPED";
            say(slot, text, env);
        }
        return 1;
    }
    if (!slot.logWriteFailing) {
        slot.logWriteFailing = true;
        slot.droppedAtFailure = slot.droppedRecords;
        say(slot,
            slot.channelName + " : DATA LOG WRITE FAILED (" +
                std::error_code(error, std::generic_category()).message() + ": " + path +
                "), RECORDS KEPT",
            env);
    }
    return 0;
}

bool flushDue(const DeviceStr_& slot, double sinceFlush) {
    return sinceFlush >= kFlushSeconds - kFlushTolerance && !slot.pendingLogText.empty();
}

}  // namespace

void AppendDataLogRecord(std::string& out, int recordNumber, double sampleTime,
                         const std::string& valueText, char decimalSeparator) {
    char number[16];
    const auto res = std::to_chars(number, number + sizeof number, recordNumber);
    out.append(number, res.ptr);
    out.push_back(';');
    appendDays(out, sampleTime, decimalSeparator);
    out.push_back(';');
    out.append(valueText);
}

int WriteDataLog(DeviceStr_& slot, int32_t& recordNumber, double sampleTime,
                 const std::string& valueText, const LogEnvironment& env) {
    std::lock_guard<std::mutex> lock(slot.logMutex);

    if (exceedsInterval(sampleTime - slot.folderStartTime, slot.newFolderInterval, 24)) {
        if (hasCurrentFile(slot)) syncFile(currentFile(slot), env);  // the folder is complete
        slot.folderStartTime = env.clock.now();
        ++slot.folderNumber;
        slot.fileNumber = 1;
        slot.fileStartTime = 0;
        recordNumber = 1;
    }

    const double sinceFlush = (sampleTime - slot.lastFlushTime) * kSecondsPerDay;

    // Only the shutdown's empty sample (time 0) is not a reading; a reading shown as "0" is.
    if (sampleTime != 0) {
        thread_local std::string record;
        record.clear();
        AppendDataLogRecord(record, recordNumber, sampleTime, valueText,
                            env.locale.decimalSeparator);
        record += "\r\n";
        reservePending(slot.pendingLogText, record.size());
        slot.pendingLogText += record;
        recordNumber = int32_t(uint32_t(recordNumber) + 1u);
        boundPending(slot, env);
    }

    int result = 1;
    if (slot.flushNow.load()) {
        // The forced flush is a one-off: a restarted channel goes back to periodic writes.
        slot.flushNow.store(false);
        if (!slot.pendingLogText.empty())
            result = flushAndReport(slot, sampleTime, true, env);
        else if (hasCurrentFile(slot))
            syncFile(currentFile(slot), env);  // the last periodic append reaches the disk
        // A stopped channel holds no buffer for records that will not come.
        if (slot.pendingLogText.empty()) PendingText().swap(slot.pendingLogText);
    } else if (flushDue(slot, sinceFlush)) {
        result = flushAndReport(slot, sampleTime, false, env);
    }
    chargeBudget(slot, env);
    return result;
}

int WriteDueDataLog(DeviceStr_& slot, double sampleTime, const LogEnvironment& env) {
    std::lock_guard<std::mutex> lock(slot.logMutex);
    if (!flushDue(slot, (sampleTime - slot.lastFlushTime) * kSecondsPerDay)) return 1;
    const int result = flushAndReport(slot, sampleTime, false, env);
    chargeBudget(slot, env);
    return result;
}

uint64_t UnwrittenRecordCount(DeviceStr_& slot) {
    std::lock_guard<std::mutex> lock(slot.logMutex);
    const auto& pending = slot.pendingLogText;
    return uint64_t(std::count(pending.begin(), pending.end(), '\n')) + slot.droppedRecords;
}

}  // namespace tessarin
