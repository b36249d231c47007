#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "charts/data_log_files.h"
#include "charts/series_store.h"

namespace tessarin {

// What the reload needs of one channel, handed over by the channel manager.
struct ReloadChannel {
    std::string name;
    int deviceIndex = -1;
    int slotIndex = -1;
    std::string logDirectory;
    uint32_t colour = 0;                   // 0x00BBGGRR
    std::vector<std::string> seriesNames;  // "Series" of its channel file; empty when none
};

// Where the channel's data-log writer goes on from.
struct ReloadResult {
    int folderNumber = 1;
    int fileNumber = 1;
    double folderStartTime = 0;
    int64_t recordCounter = 0;  // points in the channel's own series
};

struct ChannelAddress {
    int deviceIndex;
    int slotIndex;
};

// A started channel by exact name, device by device and slot by slot, first match.
using StartedChannelLookup = std::function<std::optional<ChannelAddress>(const std::string&)>;

struct ReloadContext {
    double now = 0;                 // folder start time given to every channel
    DataLogFiles* files = nullptr;  // nullptr: the disk
    unsigned maxThreads = 0;        // parsing threads; 0: one per hardware thread
    size_t pieceBytes = 0;          // files are parsed in pieces of about this; 0: 4 MiB
};

// Refills the charts from the last data-log folder of every channel (channels in device
// and slot order, each already created in the store) and rebuilds their observer lists from
// their "Series" names; names that are not started are skipped. Every window of a channel's
// observer list gets all points of its files, in the first series titled with the channel's
// name or in a new one. Each file is read once, whatever the number of windows that show
// its channel (not at all for a channel without one), and parsed in pieces, in parallel,
// straight into the first of those series. Record lines without three fields or whose
// time or value is not a number are skipped. Returns one result per channel, in input
// order; the numbers count the files found even for a channel without a window.
std::vector<ReloadResult> ReloadStoredData(const std::vector<ReloadChannel>& channels,
                                           const StartedChannelLookup& findStarted,
                                           SeriesStore& store, const ReloadContext& context);

// "<logDirectory>/<name>_<k>" and "<folder>/<name>_<p>.txt".
std::string dataFolderPath(const std::string& logDirectory, const std::string& name, int k);
std::string dataFilePath(const std::string& folder, const std::string& name, int p);

}  // namespace tessarin
