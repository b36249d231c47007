#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "acquisition/clock.h"
#include "acquisition/device_str.h"
#include "acquisition/locale_format.h"
#include "acquisition/pending_budget.h"

namespace tessarin {

// Pending data-log text kept per channel while its file cannot be written; past this the
// oldest records are dropped and counted in the error log.
inline constexpr size_t kMaxPendingLogText = 64u << 20;

// What the writers need besides the slot: the wall clock and the user's separators.
struct LogEnvironment {
    Clock& clock;
    LocaleFormat locale;
    size_t maxPendingText = kMaxPendingLogText;  // tests lower it
    PendingBudget* budget = nullptr;  // shared by every channel; none: the per-channel bound only
    // Shows a text where the user sees it (the message panel); none: the error log only.
    std::function<void(const std::string&)> report = nullptr;
    // Told each path whose data were made durable (fdatasync); tests watch it.
    std::function<void(const std::string&)> synced = nullptr;
};

// Paths of a channel's log files ("/" separated); the folder path has no trailing "/".
std::string DataLogFolderPath(const DeviceStr_& slot, int folderNumber);
std::string DataLogFilePath(const DeviceStr_& slot, int folderNumber, int fileNumber);
std::string ErrorLogPath(const DeviceStr_& slot);

// One record "%d;%s;%s" without line end: number, time as "00000.0000000000", value text.
void AppendDataLogRecord(std::string& out, int recordNumber, double sampleTime,
                         const std::string& valueText, char decimalSeparator);

// Adds a sample to the channel's data log and writes pending records about a second after
// the last write, at once when the slot's flush-now flag is set (then made durable).
// sampleTime 0 is the shutdown's empty sample: it adds no record. `recordNumber` is the
// thread's record number of the slot. Returns 0 when a due write failed (the records stay
// pending, the failure is reported once until a write works again), else 1.
// Holds the slot's log mutex, so the shutdown's write never overlaps the thread's.
int WriteDataLog(DeviceStr_& slot, int32_t& recordNumber, double sampleTime,
                 const std::string& valueText, const LogEnvironment& env);

// A failed reply adds no record, but records still waiting are written when due, so a
// channel whose slave fell silent keeps the promise of about a second.
int WriteDueDataLog(DeviceStr_& slot, double sampleTime, const LogEnvironment& env);

// Records of the channel that did not reach its data log: still pending, and dropped by a
// memory bound since the slot was filled.
uint64_t UnwrittenRecordCount(DeviceStr_& slot);

// Appends "dd/mm/yyyy hh:mm:ss.zzz " + message + CR LF to the channel's error log, creating
// the log directory if needed; a file that cannot be opened or created drops the line.
void WriteErrorLog(const DeviceStr_& slot, const std::string& message, const LogEnvironment& env);

}  // namespace tessarin
