#include "charts/stored_data_reload.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "charts/chart_settings.h"
#include "charts/data_log_parser.h"
#include "charts/parallel_for.h"
#include "charts/text_lines.h"

namespace tessarin {

std::string dataFolderPath(const std::string& logDirectory, const std::string& name, int k) {
    return logDirectory + "/" + name + "_" + std::to_string(k);
}

std::string dataFilePath(const std::string& folder, const std::string& name, int p) {
    return folder + "/" + name + "_" + std::to_string(p) + ".txt";
}

namespace {

constexpr size_t kDefaultPieceBytes = size_t(4) << 20;

struct FileJob {
    std::string path;
    size_t channel;
};

// Part of one file's records, parsed on its own straight into its slots.
struct Piece {
    std::string_view text;
    size_t channel = 0;
    size_t room = 0;    // its lines: the most points it can give
    size_t offset = 0;  // its first slot, counted from the start of its channel's block
    size_t points = 0;  // what parsing gave
};

// The slots one channel takes in one series: room for all pieces of its files.
struct Block {
    ChartSeries* series;
    size_t offset;
    size_t channel;
};

// One channel: index ranges of its jobs, pieces and target series, and the slots its files
// may fill.
struct ChannelPlan {
    size_t firstJob = 0, lastJob = 0;
    size_t firstPiece = 0, lastPiece = 0;
    size_t firstTarget = 0, lastTarget = 0;
    size_t room = 0;
};

// What a series was given, for the clean-up after parsing.
struct GrownSeries {
    ChartSeries* series;
    size_t firstNew;
    std::vector<size_t> blocks;  // in slot order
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
void findFiles(const ReloadChannel& c, size_t channel, DataLogFiles& files,
               std::vector<FileJob>& jobs, ReloadResult& result) {
    int k = 1;  // folder 1 is taken as given, never tested
    while (files.folderExists(dataFolderPath(c.logDirectory, c.name, k + 1))) ++k;
    result.folderNumber = k;
    const std::string folder = dataFolderPath(c.logDirectory, c.name, k);
    for (int p = 1;; ++p) {
        std::string path = dataFilePath(folder, c.name, p);
        if (!files.fileExists(path)) break;
        jobs.push_back({std::move(path), channel});
        result.fileNumber = p + 1;
    }
}

// The series of every window in the channel's observer list that shows it, in list order,
// created where missing.
void findTargets(const ReloadChannel& c, SeriesStore& store, std::vector<ChartSeries*>& targets) {
    const ObserverLists::List* entries = store.observers().find(c.deviceIndex, c.slotIndex);
    if (!entries) return;
    for (const TSeriesInfo& e : *entries) {
        ChartWindow* w = store.window(e.deviceIndex, e.slotIndex);
        if (!w) continue;
        ChartSeries* s = w->findSeries(c.name);
        if (!s) s = &w->addSeries(c.name, c.colour);
        w->bottomAxisFormat = kBottomAxisFormatFull;
        targets.push_back(s);
    }
}

// Fresh pages cost more taken one fault at a time than asked for as a range. A hint only:
// without it they come on first touch.
void prefault(void* begin, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    static const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(begin) + bytes) & ~(page - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#endif
}

void prefaultSlots(ChartSeries& s, size_t at, size_t n) {
    prefault(s.xSlots() + at, n * sizeof(double));
    prefault(s.ySlots() + at, n * sizeof(double));
    prefault(s.colourSlots() + at, n * sizeof(uint32_t));
}

void movePoints(ChartSeries& s, size_t from, size_t to, size_t n) {
    if (from == to || n == 0) return;
    std::memmove(s.xSlots() + to, s.xSlots() + from, n * sizeof(double));
    std::memmove(s.ySlots() + to, s.ySlots() + from, n * sizeof(double));
    std::memmove(s.colourSlots() + to, s.colourSlots() + from, n * sizeof(uint32_t));
}

}  // namespace

std::vector<ReloadResult> ReloadStoredData(const std::vector<ReloadChannel>& channels,
                                           const StartedChannelLookup& findStarted,
                                           SeriesStore& store, const ReloadContext& context) {
    DiskDataLogFiles disk;
    DataLogFiles& files = context.files ? *context.files : disk;
    const size_t pieceBytes = context.pieceBytes ? context.pieceBytes : kDefaultPieceBytes;
    std::vector<ReloadResult> results(channels.size());
    std::vector<FileJob> jobs;
    std::vector<ChannelPlan> plans(channels.size());
    std::vector<ChartSeries*> targets;

    for (size_t i = 0; i < channels.size(); ++i) {
        rebuildObserverEntries(channels[i], findStarted, store.observers());
        results[i].folderStartTime = context.now;
        plans[i].firstJob = jobs.size();
        findFiles(channels[i], i, files, jobs, results[i]);
        plans[i].lastJob = jobs.size();
        plans[i].firstTarget = targets.size();
        if (plans[i].firstJob != plans[i].lastJob) findTargets(channels[i], store, targets);
        plans[i].lastTarget = targets.size();
    }

    // Every file once, in parallel, kept until it is parsed; its lines tell how many slots
    // it may fill, so the points can be parsed straight into the series.
    std::vector<FileBuffer> buffers(jobs.size());
    std::vector<std::vector<Piece>> filePieces(jobs.size());
    parallelFor(jobs.size(), context.maxThreads, [&](size_t j, size_t) {
        const ChannelPlan& plan = plans[jobs[j].channel];
        if (plan.firstTarget == plan.lastTarget || !files.readFile(jobs[j].path, buffers[j]))
            return;
        for (std::string_view text : splitAtLines(dataLogRecords(buffers[j].view()), pieceBytes))
            filePieces[j].push_back({text, jobs[j].channel, countLines(text)});
    });

    std::vector<Piece> pieces;
    for (ChannelPlan& plan : plans) {
        plan.firstPiece = pieces.size();
        for (size_t j = plan.firstJob; j < plan.lastJob; ++j) {
            for (Piece& piece : filePieces[j]) {
                piece.offset = plan.room;
                plan.room += piece.room;
                pieces.push_back(piece);
            }
        }
        plan.lastPiece = pieces.size();
    }
    filePieces.clear();

    // Each channel's block in each of its series, in channel and observer order.
    std::vector<Block> blocks(targets.size());
    std::vector<GrownSeries> grown;
    std::unordered_map<ChartSeries*, size_t> grownIndex;
    for (size_t i = 0; i < plans.size(); ++i) {
        for (size_t t = plans[i].firstTarget; t < plans[i].lastTarget; ++t) {
            ChartSeries* s = targets[t];
            blocks[t] = {s, s->extend(plans[i].room), i};
            const auto [at, added] = grownIndex.try_emplace(s, grown.size());
            if (added) grown.push_back({s, blocks[t].offset, {}});
            grown[at->second].blocks.push_back(t);
        }
    }

    // Each piece into the channel's first series, then copied to the others.
    const char separator = store.decimalSeparator();
    parallelFor(pieces.size(), context.maxThreads, [&](size_t k, size_t) {
        Piece& piece = pieces[k];
        const ChannelPlan& plan = plans[piece.channel];
        const uint32_t colour = channels[piece.channel].colour;
        const Block& first = blocks[plan.firstTarget];
        const size_t at = first.offset + piece.offset;
        prefaultSlots(*first.series, at, piece.room);
        double* xs = first.series->xSlots() + at;
        double* ys = first.series->ySlots() + at;
        size_t skipped = 0;
        piece.points = parseRecords(piece.text, separator, xs, ys, skipped);
        std::fill_n(first.series->colourSlots() + at, piece.points, colour);
        for (size_t t = plan.firstTarget + 1; t < plan.lastTarget; ++t) {
            ChartSeries& s = *blocks[t].series;
            const size_t to = blocks[t].offset + piece.offset;
            prefaultSlots(s, to, piece.points);
            std::memcpy(s.xSlots() + to, xs, piece.points * sizeof(double));
            std::memcpy(s.ySlots() + to, ys, piece.points * sizeof(double));
            std::fill_n(s.colourSlots() + to, piece.points, colour);
        }
    });
    buffers.clear();

    // Skipped lines leave slots unfilled: close the gaps, then put the points in X order.
    parallelFor(grown.size(), context.maxThreads, [&](size_t g, size_t) {
        GrownSeries& grew = grown[g];
        ChartSeries& s = *grew.series;
        size_t to = grew.firstNew;
        for (size_t t : grew.blocks) {
            const ChannelPlan& plan = plans[blocks[t].channel];
            for (size_t k = plan.firstPiece; k < plan.lastPiece; ++k) {
                movePoints(s, blocks[t].offset + pieces[k].offset, to, pieces[k].points);
                to += pieces[k].points;
            }
        }
        s.truncate(to);
        s.restoreOrder(grew.firstNew);
    });

    for (size_t i = 0; i < channels.size(); ++i) {
        const ReloadChannel& c = channels[i];
        const ChartSeries* own = store.findSeries(c.deviceIndex, c.slotIndex, c.name);
        results[i].recordCounter = own ? int64_t(own->size()) : 0;
    }
    return results;
}

}  // namespace tessarin
