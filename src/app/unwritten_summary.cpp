/*
 * Adds up the per-channel counts and builds the channel list in one pass, so the sentence names
 * the channels in input order and its total matches the listed counts.
 */
#include "app/unwritten_summary.h"

namespace tessarin {

std::string unwrittenSummary(const std::vector<UnwrittenRecords>& unwritten) {
    if (unwritten.empty()) return {};
    uint64_t total = 0;
    std::string channels;
    for (const UnwrittenRecords& u : unwritten) {
        total += u.count;
        channels +=
            (channels.empty() ? "" : ", ") + u.channelName + " (" + std::to_string(u.count) + ")";
    }
    return std::to_string(total) + " record(s) of " + std::to_string(unwritten.size()) +
           " channel(s) could not be written: " + channels + ".";
}

}  // namespace tessarin
