#include "charts/stored_data_reload.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "charts/chart_settings.h"
#include "charts/data_log_parser.h"
#include "charts/parallel_for.h"

namespace tessarin {

std::string dataFolderPath(const std::string& logDirectory, const std::string& name, int k) {
    return logDirectory + "/" + name + "_" + std::to_string(k);
}

std::string dataFilePath(const std::string& folder, const std::string& name, int p) {
    return folder + "/" + name + "_" + std::to_string(p) + ".txt";
}

namespace {

struct FileJob {
    std::string path;
};

// Where one file's points go in one series.
struct Region {
    ChartSeries* series;
    size_t offset;
    size_t job;
    uint32_t colour;
};

void rebuildObserverEntries(const ReloadChannel& c, const StartedChannelLookup& findStarted,
                            ObserverLists& observers) {
    for (const std::string& name : c.seriesNames) {
        if (auto at = findStarted(name))
            observers.append(c.deviceIndex, c.slotIndex,
                             TSeriesInfo{c.name, at->deviceIndex, at->slotIndex});
    }
}

// Files of the channel's last folder, in order; fills the writer's numbers.
void findFiles(const ReloadChannel& c, DataLogFiles& files, std::vector<FileJob>& jobs,
               ReloadResult& result) {
    int k = 1;  // folder 1 is taken as given, never tested
    while (files.folderExists(dataFolderPath(c.logDirectory, c.name, k + 1))) ++k;
    result.folderNumber = k;
    const std::string folder = dataFolderPath(c.logDirectory, c.name, k);
    for (int p = 1;; ++p) {
        std::string path = dataFilePath(folder, c.name, p);
        if (!files.fileExists(path)) break;
        jobs.push_back({std::move(path)});
        result.fileNumber = p + 1;
    }
}

}  // namespace

std::vector<ReloadResult> ReloadStoredData(const std::vector<ReloadChannel>& channels,
                                           const StartedChannelLookup& findStarted,
                                           SeriesStore& store, const ReloadContext& context) {
    DiskDataLogFiles disk;
    DataLogFiles& files = context.files ? *context.files : disk;
    std::vector<ReloadResult> results(channels.size());
    std::vector<FileJob> jobs;
    std::vector<std::pair<size_t, size_t>> jobRange(channels.size());  // [first, last)

    for (size_t i = 0; i < channels.size(); ++i) {
        rebuildObserverEntries(channels[i], findStarted, store.observers());
        results[i].folderStartTime = context.now;
        jobRange[i].first = jobs.size();
        findFiles(channels[i], files, jobs, results[i]);
        jobRange[i].second = jobs.size();
    }

    // Every file once, in parallel; what each holds is kept apart until it is placed.
    std::vector<ParsedDataLog> parsed(jobs.size());
    const char separator = store.decimalSeparator();
    // A buffer per thread, reused from file to file: fresh pages cost more than the read.
    std::vector<FileBuffer> buffers(parallelWorkers(jobs.size(), context.maxThreads));
    parallelFor(jobs.size(), context.maxThreads, [&](size_t j, size_t worker) {
        FileBuffer& buffer = buffers[worker];
        if (files.readFile(jobs[j].path, buffer)) parseDataLog(buffer.view(), separator, parsed[j]);
    });
    buffers.clear();

    // Sizes first, in channel and observer order, so each file's place in each series is
    // known before any point is written.
    std::vector<Region> regions;
    std::unordered_map<ChartSeries*, size_t> grown;  // series, first new index
    for (size_t i = 0; i < channels.size(); ++i) {
        const ReloadChannel& c = channels[i];
        const auto [first, last] = jobRange[i];
        const ObserverLists::List* entries = store.observers().find(c.deviceIndex, c.slotIndex);
        if (first != last && entries) {
            size_t total = 0;
            for (size_t j = first; j < last; ++j) total += parsed[j].x.size();
            for (const TSeriesInfo& e : *entries) {
                ChartWindow* w = store.window(e.deviceIndex, e.slotIndex);
                if (!w) continue;
                ChartSeries* s = w->findSeries(c.name);
                if (!s) s = &w->addSeries(c.name, c.colour);
                w->bottomAxisFormat = kBottomAxisFormatFull;
                size_t offset = s->extend(total);
                grown.try_emplace(s, offset);
                for (size_t j = first; j < last; ++j) {
                    regions.push_back({s, offset, j, c.colour});
                    offset += parsed[j].x.size();
                }
            }
        }
        const ChartSeries* own = store.findSeries(c.deviceIndex, c.slotIndex, c.name);
        results[i].recordCounter = own ? int64_t(own->size()) : 0;
    }

    parallelFor(regions.size(), context.maxThreads, [&](size_t r, size_t) {
        const Region& region = regions[r];
        const ParsedDataLog& from = parsed[region.job];
        const size_t n = from.x.size();
        if (n == 0) return;
        std::memcpy(region.series->xSlots() + region.offset, from.x.data(), n * sizeof(double));
        std::memcpy(region.series->ySlots() + region.offset, from.y.data(), n * sizeof(double));
        std::fill_n(region.series->colourSlots() + region.offset, n, region.colour);
    });
    parsed.clear();
    const std::vector<std::pair<ChartSeries*, size_t>> toOrder(grown.begin(), grown.end());
    parallelFor(toOrder.size(), context.maxThreads,
                [&](size_t g, size_t) { toOrder[g].first->restoreOrder(toOrder[g].second); });
    return results;
}

}  // namespace tessarin
