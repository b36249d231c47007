#pragma once
#include <string>
#include <vector>

#include "charts/observer_selection.h"

namespace tessarin {

// The "Series" list of each channel's file in the channel folder.
class ChannelSeriesFiles final : public SeriesListFiles {
public:
    explicit ChannelSeriesFiles(std::string channelFolder) : folder_(std::move(channelFolder)) {}
    std::vector<std::string> readSeries(const std::string& channelName) override;
    void writeSeries(const std::string& channelName,
                     const std::vector<std::string>& names) override;

private:
    std::string folder_;
};

}  // namespace tessarin
