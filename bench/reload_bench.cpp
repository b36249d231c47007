// Start-up reload of stored data: writes data-log files in a temporary folder, then prints
// the speed of a bare memchr line scan, of a std::from_chars reader, of a getline + stod
// reader and of our reload on one thread, two and all, checks every reloaded value against
// strtod, and prints the memory held per chart point. Usage: bench_reload_bench [records]
// (default 10000000).
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "charts/data_log_files.h"
#include "charts/parallel_for.h"
#include "charts/series_store.h"
#include "charts/stored_data_reload.h"

using namespace tessarin;
namespace fs = std::filesystem;

namespace {

// Generates the log text once and passes the same bytes through every reader, so the printed rates
// can be compared. The two in-memory readers and the final check share the buffers from loadAll,
// while the getline reader and the reload are given paths and read the files themselves. One
// SeriesStore serves the reload runs and is emptied before each, so the check and the memory
// figure describe the last run and must come after it. The exit status follows the check, not the
// speeds.
constexpr int kFiles = 10;
const std::string kChannel = "Bench";

// The steady clock keeps a change of the wall clock from distorting an interval.
double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Data-log files as the writer makes them: three header lines, "%d;%s;%s" CR LF records.
uintmax_t writeFiles(const std::string& folder, int64_t records) {
    fs::create_directories(folder);
    // With a fixed seed, the same build writes the same text for the same record count, which
    // keeps timings comparable between runs.
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> value(-5000.0, 5000.0);
    std::uniform_int_distribution<int> stepMs(1, 2000);
    // Rounded up so that ten files always suffice. For 25 records this gives 3 per file: eight
    // full files, one record in the ninth and no tenth, because the outer loop stops once all are
    // written.
    const int64_t perFile = (records + kFiles - 1) / kFiles;
    double t = 45000.5;
    int64_t written = 0;
    uintmax_t bytes = 0;
    std::string text;
    for (int f = 1; f <= kFiles && written < records; ++f) {
        text = kChannel + "\r\nBench title\r\n2\r\n";
        char line[96];
        for (int64_t i = 0; i < perFile && written < records; ++i, ++written) {
            // Times are in days, and a day has 86'400'000 ms. The smallest step, 1 ms, is about
            // 0.0000000116 days, some 116 units of the tenth decimal, so neighbouring records
            // never print the same time.
            t += stepMs(rng) / 86'400'000.0;
            // The record number runs on from file to file instead of starting again at 1. Even a
            // 19-digit number leaves the line well below 96 characters, so n is the length really
            // written.
            const int n = std::snprintf(line, sizeof line, "%" PRId64 ";%016.10f;%.2f\r\n",
                                        written + 1, t, value(rng));
            text.append(line, size_t(n));
        }
        const std::string path = dataFilePath(folder, kChannel, f);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before anything reads it back.
        std::ofstream(path, std::ios::binary).write(text.data(), std::streamsize(text.size()));
        bytes += text.size();
    }
    return bytes;
}

std::vector<std::string> filePaths(const std::string& folder) {
    std::vector<std::string> paths;
    // Stops at the first number without a file, so the files must be numbered from 1 without a
    // hole, as writeFiles does.
    for (int p = 1; fs::exists(dataFilePath(folder, kChannel, p)); ++p)
        paths.push_back(dataFilePath(folder, kChannel, p));
    return paths;
}

// Buffers keep the order of the paths. verify depends on it, since it walks through them with a
// single running index into the series.
std::vector<FileBuffer> loadAll(const std::vector<std::string>& paths) {
    DiskDataLogFiles disk;
    std::vector<FileBuffer> buffers(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) disk.readFile(paths[i], buffers[i]);
    return buffers;
}

size_t memchrScan(const std::vector<FileBuffer>& buffers) {
    size_t lines = 0;
    for (const FileBuffer& b : buffers) {
        const char* p = b.view().data();
        const char* end = p + b.size();
        // At the end of a buffer the length is 0, memchr finds nothing and the loop ends. Header
        // lines are counted too, so ten files give 30 lines more than there are records.
        while (const void* nl = std::memchr(p, '\n', size_t(end - p))) {
            ++lines;
            p = static_cast<const char*>(nl) + 1;
        }
    }
    return lines;
}

double fromCharsReader(const std::vector<FileBuffer>& buffers, size_t& points) {
    double sum = 0;
    points = 0;
    for (const FileBuffer& b : buffers) {
        const char* p = b.view().data();
        const char* end = p + b.size();
        for (int header = 0; header < 3; ++header)
            p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p))) + 1;
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            const char* lineEnd = nl ? nl : end;
            const char* f1 = static_cast<const char*>(std::memchr(p, ';', size_t(lineEnd - p)));
            const char* f2 =
                static_cast<const char*>(std::memchr(f1 + 1, ';', size_t(lineEnd - f1 - 1)));
            double x, y;
            std::from_chars(f1 + 1, f2, x);
            // The CR before the LF is left out of the number's range.
            std::from_chars(f2 + 1, lineEnd - 1, y);
            sum += x + y;
            ++points;
            p = nl ? nl + 1 : end;
        }
    }
    return sum;
}

// The textbook reader, on the first file only; scaled up by bytes.
double getlineReader(const std::string& path, size_t& points, double& sum) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    for (int header = 0; header < 3; ++header) std::getline(in, line);
    points = 0;
    sum = 0;
    // Opening the file and skipping its headers stay outside the measured time.
    const auto start = std::chrono::steady_clock::now();
    while (std::getline(in, line)) {
        const size_t a = line.find(';');
        const size_t b = line.find(';', a + 1);
        // For "1;45000.5;12.34" a is 1 and b is 9, so the time is the 7 characters from position
        // 2. The CR that getline leaves at the end does no harm, because stod stops at it.
        sum += std::stod(line.substr(a + 1, b - a - 1)) + std::stod(line.substr(b + 1));
        ++points;
    }
    return seconds(start);
}

struct ReloadRun {
    double seconds;
    size_t points;
    size_t bytes;
};

ReloadRun runReload(const std::string& logDir, unsigned threads, SeriesStore& store) {
    // A fresh store for each run, so points of the run before are neither kept nor counted in the
    // memory figure.
    store = SeriesStore('.');
    store.createChannelSeries(0, 0, kChannel, 0x0000FF, false);
    std::vector<ReloadChannel> channels{{kChannel, 0, 0, logDir, 0x0000FF, {}}};
    auto lookup = [](const std::string&) { return std::optional<ChannelAddress>(); };
    ReloadContext context;
    // A fixed time, half a day after the start time in writeFiles, so the context does not depend
    // on the day the bench is run.
    context.now = 45001.0;
    context.maxThreads = threads;
    const auto start = std::chrono::steady_clock::now();
    const auto results = ReloadStoredData(channels, lookup, store, context);
    const double s = seconds(start);
    return {s, size_t(results[0].recordCounter), store.allocatedPointBytes()};
}

// Every reloaded point against strtod of its text, in file order.
size_t verify(const std::vector<FileBuffer>& buffers, const ChartSeries& series, size_t& checked) {
    size_t equal = 0;
    checked = 0;
    for (const FileBuffer& b : buffers) {
        // strchr and strtod need a terminating zero, which this copy provides.
        std::string text(b.view());
        char* p = text.data();
        for (int header = 0; header < 3; ++header) p = std::strchr(p, '\n') + 1;
        while (*p) {
            char* f1 = std::strchr(p, ';');
            char* end;
            const double x = std::strtod(f1 + 1, &end);
            // The first strtod stops at the second semicolon, so end + 1 is where the value
            // begins.
            const double y = std::strtod(end + 1, &end);
            // Compared without tolerance. A series that is too short is not read past its end: its
            // absent points still count as checked but not as equal.
            if (checked < series.size() && series.x(checked) == x && series.y(checked) == y)
                ++equal;
            ++checked;
            p = std::strchr(end, '\n') + 1;
        }
    }
    return equal;
}

void printRate(const char* what, double bytes, double s, double records) {
    std::printf("%-44s %8.3f s  %8.0f MB/s  %6.2f GB/s  %7.1f M records/s\n", what, s,
                bytes / s / 1e6, bytes / s / 1e9, records / s / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number becomes 0 and so ends in the usage message.
    const int64_t records = argc > 1 ? std::strtoll(argv[1], nullptr, 10) : 10'000'000;
    if (records <= 0) {
        std::fprintf(stderr, "usage: %s [records > 0]\n", argv[0]);
        return 2;
    }
    // mkdtemp overwrites the six X in place, so it needs a string of its own that can be changed.
    std::string tmpl = (fs::temp_directory_path() / "tessarin-reload-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string logDir = tmpl;
    const std::string folder = dataFolderPath(logDir, kChannel, 1);

    auto start = std::chrono::steady_clock::now();
    const double bytes = double(writeFiles(folder, records));
    const auto paths = filePaths(folder);
    std::printf("wrote %" PRId64 " records in %zu files, %.1f MB, in %.1f s (%s)\n", records,
                paths.size(), bytes / 1e6, seconds(start), logDir.c_str());
    std::printf(
        "processors this process may use: %u (the machine has %u); the files are in the page "
        "cache\n\n",
        usableProcessors(), std::thread::hardware_concurrency());

    const auto buffers = loadAll(paths);
    start = std::chrono::steady_clock::now();
    const size_t lines = memchrScan(buffers);
    printRate("memchr line scan (in memory, 1 thread)", bytes, seconds(start), double(lines));

    size_t points = 0;
    start = std::chrono::steady_clock::now();
    // Storing the sum in a volatile keeps the compiler from dropping the parsing as unused work.
    volatile double sink = fromCharsReader(buffers, points);
    printRate("std::from_chars reader (in memory, 1 thread)", bytes, seconds(start),
              double(points));

    double sum = 0;
    const double firstFileSeconds = getlineReader(paths[0], points, sum);
    sink = sum;
    (void)sink;
    // With 400 MB in total and 40 MB in the first file the scale is 10. Only the seconds are
    // scaled; the rates come straight from the first file.
    const double scale = bytes / double(buffers[0].size());
    std::printf("%-44s %8.3f s  %8.0f MB/s  %6.2f GB/s  %7.1f M records/s\n",
                "getline + stod (file 1 only, extrapolated)", firstFileSeconds * scale,
                double(buffers[0].size()) / firstFileSeconds / 1e6,
                double(buffers[0].size()) / firstFileSeconds / 1e9,
                points / firstFileSeconds / 1e6);

    // Three runs each on one thread, on two (a small machine) and on all the process may use;
    // the median is the figure to quote on a shared machine.
    SeriesStore store;
    // Where the process may use only one or two processors, the last entry repeats an earlier one.
    for (unsigned threads : {1u, 2u, usableProcessors()}) {
        std::vector<double> runs;
        for (int run = 0; run < 3; ++run) {
            const ReloadRun r = runReload(logDir, threads, store);
            char label[64];
            std::snprintf(label, sizeof label, "our reload, %u thread%s, run %d", threads,
                          threads == 1 ? "" : "s", run + 1);
            printRate(label, bytes, r.seconds, double(r.points));
            runs.push_back(r.seconds);
        }
        // After sorting, the middle one of the three runs is runs[1].
        std::sort(runs.begin(), runs.end());
        char label[64];
        std::snprintf(label, sizeof label, "our reload, %u thread%s, median", threads,
                      threads == 1 ? "" : "s");
        printRate(label, bytes, runs[1], double(records));
    }

    const ChartSeries& own = *store.findSeries(0, 0, kChannel);
    size_t checked = 0;
    const size_t equal = verify(buffers, own, checked);
    std::printf("\ncheck against strtod: %zu of %zu points equal (series holds %zu): %s\n", equal,
                checked, own.size(), equal == checked && checked == own.size() ? "PASS" : "FAIL");
    std::printf("memory per stored chart point: %.2f bytes (%zu bytes allocated for %zu points)\n",
                double(store.allocatedPointBytes()) / double(store.pointCount()),
                store.allocatedPointBytes(), store.pointCount());

    // With an error code remove_all does not throw, so a failed clean-up is reported and the exit
    // status still follows the check.
    std::error_code ec;
    fs::remove_all(logDir, ec);
    std::printf("removed %s%s\n", logDir.c_str(), ec ? " (failed)" : "");
    return equal == checked && checked == own.size() ? 0 : 1;
}
