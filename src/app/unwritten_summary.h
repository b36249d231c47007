#pragma once
#include <string>
#include <vector>

#include "channels/channel_manager.h"

namespace tessarin {

// "N record(s) of M channel(s) could not be written: A (3), B (2)."; empty when none.
std::string unwrittenSummary(const std::vector<UnwrittenRecords>& unwritten);

}  // namespace tessarin
