#pragma once
#include <string>
#include <vector>

namespace tessarin {

// One row of the main window's channel list: caption (the channel name), then the columns
// "Group", "Read Interval", "Response Time", "Timeout", "Com Port", "Slave Id", "Function",
// "Offset", "Value".
struct MainListRow {
    std::string caption, group, readInterval, responseTime, timeout, comPort, slaveId, function,
        offset, value;
};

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
