#include "acquisition/data_log.h"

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
constexpr double kFlushSeconds = 50.0;
// Past this a flushed buffer gives its memory back (it was grown by a long failure).
constexpr size_t kKeptPendingCapacity = 4u << 20;

// Whether a span of days exceeds an interval field (taken as unsigned), the interval being
// rounded as the files round times. Rounding moves it by far less than 1e-6 day, so the
// costly rounding is skipped while the span is clearly shorter (every sample asks).
bool exceedsInterval(double span, int32_t interval, double unitsPerDay) {
    const double days = double(uint32_t(interval)) / unitsPerDay;
    return span > days - 1e-6 && span > roundDays10(days);
}

// Keeps the pending text under the bound by dropping its oldest whole records. It is cut
// well below the bound so that a lasting failure logs one line per large cut, not per sample.
void boundPending(DeviceStr_& slot, const LogEnvironment& env) {
    std::string& pending = slot.pendingLogText;
    if (pending.size() <= env.maxPendingText) return;
    const size_t keep = env.maxPendingText / 4 * 3;
    size_t cut = pending.size() - keep;
    const size_t lineEnd = pending.find('\n', cut - 1);
    cut = lineEnd == std::string::npos ? pending.size() : lineEnd + 1;
    const auto dropped = std::count(pending.begin(), pending.begin() + ptrdiff_t(cut), '\n');
    pending.erase(0, cut);
    WriteErrorLog(slot,
                  slot.channelName + " : DATA LOG WRITE FAILED, " + std::to_string(dropped) +
                      " RECORDS DROPPED",
                  env);
}

// Writes the pending text; false leaves it pending and the file state as it was, so the
// next flush retries the same file.
bool flushPending(DeviceStr_& slot, double sampleTime, Clock& clock) {
    const double now = clock.now();
    const std::string folder = DataLogFolderPath(slot, slot.folderNumber);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);

    // A folder whose first file is not written yet (file start time 0) starts it, also from
    // the shutdown's empty sample, whose time 0 would otherwise aim below the first file.
    const bool newFile =
        exceedsInterval(sampleTime - slot.fileStartTime, slot.newFileInterval, 1440) ||
        slot.fileStartTime == 0;
    slot.lastFlushTime = now;  // also paces retries after a failure
    if (newFile) {
        std::string header = slot.channelName;
        header += "\r\n";
        header += slot.title;
        header += "\r\n";
        header += slot.valueFormatIndex;
        header += "\r\n";
        if (!AppendWholeToFile(DataLogFilePath(slot, slot.folderNumber, slot.fileNumber), header,
                               slot.pendingLogText, true))
            return false;
        ++slot.fileNumber;
        slot.fileStartTime = now;
    } else if (!AppendWholeToFile(DataLogFilePath(slot, slot.folderNumber, slot.fileNumber - 1), {},
                                  slot.pendingLogText, false)) {
        return false;
    }
    slot.pendingLogText.clear();
    if (slot.pendingLogText.capacity() > kKeptPendingCapacity) slot.pendingLogText.shrink_to_fit();
    return true;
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
        slot.folderStartTime = env.clock.now();
        ++slot.folderNumber;
        slot.fileNumber = 1;
        slot.fileStartTime = 0;
        recordNumber = 1;
    }

    const double sinceFlush = (sampleTime - slot.lastFlushTime) * kSecondsPerDay;

    // Only the shutdown's empty sample (time 0) is not a reading; a reading shown as "0" is.
    if (sampleTime != 0) {
        AppendDataLogRecord(slot.pendingLogText, recordNumber, sampleTime, valueText,
                            env.locale.decimalSeparator);
        slot.pendingLogText += "\r\n";
        recordNumber = int32_t(uint32_t(recordNumber) + 1u);
        boundPending(slot, env);
    }

    const bool forced = slot.flushNow.load();
    if (!forced && !(sinceFlush > kFlushSeconds && !slot.pendingLogText.empty())) return 1;
    // The forced flush is a one-off: a restarted channel goes back to periodic writes.
    if (forced) slot.flushNow.store(false);
    if (slot.pendingLogText.empty()) return 1;
    return flushPending(slot, sampleTime, env.clock) ? 1 : 0;
}

}  // namespace tessarin
