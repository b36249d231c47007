// Data-log record formatting: AppendDataLogRecord against snprintf of the same fields, and the
// cost of one WriteDataLog call that only appends (no flush).
// Usage: bench_log_format_bench [records]   (default 10 million)
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "acquisition/clock.h"
#include "acquisition/data_log.h"

using namespace tessarin;

namespace {

constexpr double kStart = 41310.4166666667;  // 5 Feb 2013 10:00
// Must stay a power of two, because timeRecords finds the end of a block with the mask kBlock - 1.
constexpr size_t kBlock = 4096;              // records per buffer before it is emptied

// Eight values, picked with i & 7, so that text lengths from 1 to 10 characters take turns;
// another count needs another mask.
const std::string kValues[8] = {"12.34", "-0.05",  "1000.000", "65535",
                                "0",     "3.1416", "-32768",   "123.456001"};

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Formats n records into a buffer emptied every kBlock records, like a flushed pending text.
template <typename FormatOne>
double timeRecords(long n, size_t& bytes, FormatOne formatOne) {
    std::string out;
    // 48 bytes a record leave room for the longest one here, about 37 bytes with its line end, so
    // the buffer does not grow while it is timed.
    out.reserve(kBlock * 48);
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < n; ++i) {
        formatOne(out, i);
        out += "\r\n";
        // True for i = 4095, 8191 and so on, that is after each 4096 records; clear() empties the
        // text, and its storage is used again.
        if ((i & (kBlock - 1)) == kBlock - 1) {
            bytes += out.size();
            out.clear();
        }
    }
    // Counts the last, partly filled block: 10 million records leave 1664 of them here.
    bytes += out.size();
    return seconds(start);
}

// Successive records lie 1e-5 day apart, which is 0.864 s; withSnprintf uses the same times and
// values, so the two byte counts can be compared.
double ours(long n, size_t& bytes) {
    return timeRecords(n, bytes, [](std::string& out, long i) {
        AppendDataLogRecord(out, int(i), kStart + double(i) * 1e-5, kValues[i & 7], '.');
    });
}

double withSnprintf(long n, size_t& bytes) {
    return timeRecords(n, bytes, [](std::string& out, long i) {
        char time[64], record[160];
        // Ten decimals and a five-digit day make exactly 16 characters, as in 41310.4166666667.
        std::snprintf(time, sizeof time, "%016.10f", kStart + double(i) * 1e-5);
        const int len =
            std::snprintf(record, sizeof record, "%d;%s;%s", int(i), time, kValues[i & 7].c_str());
        out.append(record, size_t(len));
    });
}

// Samples spread over half a second of sample time, so no write to the file falls due.
double appendOnly(long n) {
    std::string templ = (std::filesystem::temp_directory_path() / "tessarin-bench-XXXXXX").string();
    if (!mkdtemp(templ.data())) return -1;
    DeviceStr_ slot;
    slot.logDirectory = templ;
    slot.channelName = "Temp";
    slot.valueFormatIndex = "2";
    slot.newFileInterval = 60;
    slot.newFolderInterval = 24;
    slot.folderNumber = 1;
    slot.fileNumber = 2;
    slot.folderStartTime = slot.fileStartTime = slot.lastFlushTime = kStart;
    // The text of the whole run stays pending, so its room is taken before the clock starts.
    slot.pendingLogText.reserve(size_t(n) * 32);
    const LogEnvironment env{systemClock(), {}};
    int32_t recordNumber = 0;
    // Half a second in days, divided by n: the last sample falls 0.5 s after kStart, whatever n
    // is.
    const double step = 0.5 / 86400.0 / double(n);
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < n; ++i)
        WriteDataLog(slot, recordNumber, kStart + double(i + 1) * step, kValues[i & 7], env);
    const double s = seconds(start);
    std::error_code ec;
    std::filesystem::remove_all(templ, ec);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const long n = argc > 1 ? atol(argv[1]) : 10'000'000;
    size_t oursBytes = 0, snprintfBytes = 0;
    const double a = ours(n, oursBytes);
    const double b = withSnprintf(n, snprintfBytes);
    std::printf("records                     %ld\n", n);
    std::printf("AppendDataLogRecord         %.2f M records/s  (%.1f ns/record, %zu bytes)\n",
                double(n) / a / 1e6, a / double(n) * 1e9, oursBytes);
    std::printf("snprintf(\"%%d;%%s;%%s\")        %.2f M records/s  (%.1f ns/record, %zu bytes)\n",
                double(n) / b / 1e6, b / double(n) * 1e9, snprintfBytes);
    // Time of snprintf over ours, so 2.00 means that AppendDataLogRecord takes half as long.
    std::printf("ratio (ours / snprintf)     %.2f\n", b / a);

    // appendOnly keeps all its records in memory, so its run is capped at a million samples, for
    // which it reserves 32 MB.
    const long m = n < 1'000'000 ? n : 1'000'000;
    const double c = appendOnly(m);
    std::printf("WriteDataLog, append only   %.1f ns/sample  (%ld samples)\n", c / double(m) * 1e9,
                m);
    return 0;
}
