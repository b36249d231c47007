/*
 * Keeps the channel list's rows and their status texts in step with the numbers behind them.
 */
#include "channels/main_list.h"

#include "config/ascii_case.h"

namespace tessarin {

bool SetRowStatus(MainListRow& row, const ChannelStatus& status) {
    // A new row's default texts already match a default status, so skipping is right there too.
    if (row.status == status) return false;
    row.status = status;
    row.state = ChannelStateText(status.state);
    row.good = std::to_string(status.good);
    row.timeOuts = std::to_string(status.timeOuts);
    row.errors = std::to_string(status.errors);
    row.lastReply = status.lastReplyMs < 0 ? std::string() : std::to_string(status.lastReplyMs);
    return true;
}

int MainList::findCaptionIgnoreCase(const std::string& name) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (equalsIgnoreCase(rows_[i].caption, name)) return int(i);
    return -1;
}

std::vector<int> MainList::removeCaption(const std::string& name) {
    std::vector<int> removed;
    // Going backwards keeps the remaining indices valid: matches at 1 and 3 return 3, 1, and a
    // view can remove them in that order.
    for (size_t i = rows_.size(); i-- > 0;)
        if (rows_[i].caption == name) {
            removed.push_back(int(i));
            rows_.erase(rows_.begin() + long(i));
        }
    return removed;
}

}  // namespace tessarin
