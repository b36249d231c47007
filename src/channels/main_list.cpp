#include "channels/main_list.h"

#include "config/ascii_case.h"

namespace tessarin {

int MainList::findCaptionIgnoreCase(const std::string& name) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (equalsIgnoreCase(rows_[i].caption, name)) return int(i);
    return -1;
}

std::vector<int> MainList::removeCaption(const std::string& name) {
    std::vector<int> removed;
    for (size_t i = rows_.size(); i-- > 0;)
        if (rows_[i].caption == name) {
            removed.push_back(int(i));
            rows_.erase(rows_.begin() + long(i));
        }
    return removed;
}

}  // namespace tessarin
