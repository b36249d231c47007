#pragma once
#include <string>
#include <vector>

#include "channels/channel_status.h"

namespace tessarin {

// One row of the main window's channel list: caption (the channel name), then the columns
// "Group", "Read Interval", "Response Time", "Timeout", "Com Port", "Slave Id", "Function",
// "Offset", "Value"; after them, since the channel was started: "State", "Good", "Time-outs",
// "Errors", "Last Reply (ms)".
struct MainListRow {
    std::string caption, group, readInterval, responseTime, timeout, comPort, slaveId, function,
        offset, value;
    std::string state = ChannelStateText(ChannelState::kStopped), good = "0", timeOuts = "0",
                errors = "0", lastReply;
    ChannelStatus status;        // what the texts above show
    int device = -1, slot = -1;  // the channel's slot
};

// Sets the row's status and the texts that show it; false when nothing changed.
bool SetRowStatus(MainListRow& row, const ChannelStatus& status);

// The channel list `ListViewMain` as the core sees it.
class MainList {
public:
    void add(MainListRow row) { rows_.push_back(std::move(row)); }
    // First row whose caption equals the name, letter case ignored; -1 when none.
    int findCaptionIgnoreCase(const std::string& name) const;
    // Removes every row whose caption equals the name exactly; returns their former indices,
    // highest first.
    std::vector<int> removeCaption(const std::string& name);
    MainListRow& row(int index) { return rows_[size_t(index)]; }
    const std::vector<MainListRow>& rows() const { return rows_; }

private:
    std::vector<MainListRow> rows_;
};

}  // namespace tessarin
