/*
 * Finds a channel's file by its name in the folder given at construction and reads or writes the
 * "Series" list there.
 */
#include "channels/series_list_files.h"

#include "channels/channel_file.h"
#include "config/list_value.h"

namespace tessarin {

std::vector<std::string> ChannelSeriesFiles::readSeries(const std::string& channelName) {
    std::vector<std::string> items;
    // A failed read and an empty list look the same to the caller.
    if (ReadListValue(channelFilePath(folder_, channelName), "Series", items) != 0) items.clear();
    return items;
}

void ChannelSeriesFiles::writeSeries(const std::string& channelName,
                                     const std::vector<std::string>& names) {
    WriteListValue(channelFilePath(folder_, channelName), "Series", names);
}

}  // namespace tessarin
