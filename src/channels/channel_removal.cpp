#include <algorithm>
#include <filesystem>

#include "acquisition/data_log.h"
#include "channels/channel_file.h"
#include "channels/channel_manager.h"
#include "channels/series_list_files.h"
#include "config/ascii_case.h"
#include "config/key_value_file.h"
#include "config/list_value.h"

namespace tessarin {

void ChannelManager::StopChannelClick() {
    const int d = FindWizardDevice();
    const int s = FindWizardSlot();
    if (d < 0 || s < 0) return;
    TSeriThread& t = *threads_[size_t(d)];
    DeviceStr_& slot = t.Slot(s);
    slot.active.store(false, std::memory_order_release);
    t.SetRunningCount(t.GetRunningCount() - 1);
    // A stop may be the last thing before the machine goes off: what the channel sampled is
    // written and synced now, after the visit under way has ended.
    t.HoldPasses();
    slot.flushNow.store(true);
    WriteDataLog(slot, t.RecordNumber(s), 0, "0", logEnvironment());
    t.ResumePasses();
    SetEditable(true);
}

void ChannelManager::DeleteChannelClick() {
    const int d = FindWizardDevice();
    const int s = FindWizardSlot();
    if (d < 0 || s < 0) return;
    if (!prompts_.askYesNo("Are you sure that you want to remove the following channel: " +
                               wizard_.channelName + " ?",
                           "Warning", Destroys::kYes))
        return;
    TSeriThread& t = *threads_[size_t(d)];
    t.ClosePort();
    RemoveChannel(d, s);
    if (t.OpenPort()) {
        hideWizard();
    }
}

void ChannelManager::RemoveChannel(int d, int s) {
    TSeriThread& t = *threads_[size_t(d)];
    DeviceStr_& slot = t.Slot(s);
    const std::string name = slot.channelName;
    // 1.
    const bool wasRunning = slot.active.exchange(false, std::memory_order_acq_rel);
    // Its pending records go to its own files now, as at a stop: the slot's next tenant
    // starts from a clean writer.
    slot.flushNow.store(true);
    WriteDataLog(slot, t.RecordNumber(s), 0, "0", logEnvironment());
    ChannelSeriesFiles seriesFiles(paths_.channelFolder);
    // 2. Out of the other chart windows.
    if (const auto* list = charts_.observers().find(d, s)) {
        for (const TSeriesInfo& e : *list)
            if (e.deviceIndex != d || e.slotIndex != s) {
                charts_.removeSeries(e.deviceIndex, e.slotIndex, name);
                views_.chartDataChanged(e.deviceIndex, e.slotIndex);
            }
    }
    // 3. The other channels out of this window.
    if (const ChartWindow* w = charts_.window(d, s)) {
        std::vector<std::string> titles;
        for (size_t k = 1; k < w->series.size(); ++k) titles.push_back(w->series[k]->title());
        for (const std::string& y : titles) {
            int dy = 0, sy = 0;
            if (!FindChannel(y, dy, sy)) continue;
            auto items = seriesFiles.readSeries(y);
            std::erase(items, name);
            seriesFiles.writeSeries(y, items);
            charts_.observers().removeEntriesFor(dy, sy, d, s);
        }
    }
    // 4. The device file's channel list of the device.
    std::vector<std::string> stored;
    if (ReadListValue(paths_.confFile, deviceKey(d), stored) == 0) {
        std::erase_if(stored, [&](const std::string& n) { return equalsIgnoreCase(n, name); });
        writeConfList(deviceKey(d), stored);
    }
    // 5.–6. Observer list and the channel file's "Series" line.
    charts_.observers().remove(d, s);
    const std::string file = channelFile(name);
    if (KeyValueFile::fileExists(file)) writeChannelKeys(file, {{"Series", ""}});
    // 7. The tree node; the group node stays.
    tree_.remove(slot.treeItemId);
    views_.treeNodeRemoved(slot.treeItemId);
    // 8.
    if (wasRunning) t.SetRunningCount(t.GetRunningCount() - 1);
    // 9. A device without other channels leaves "DEVICES".
    const auto& list = channelLists_[size_t(d)];
    const bool others = std::any_of(list.begin(), list.end(),
                                    [&](const std::string& n) { return !n.empty() && n != name; });
    if (!others) {
        const auto it = std::find_if(started_.begin(), started_.end(), [&](const std::string& k) {
            return equalsIgnoreCase(k, deviceKey(d));
        });
        if (it != started_.end()) started_.erase(it);
        writeStartedDevices();
    }
    // 10. The chart window.
    charts_.removeChannel(d, s);
    views_.chartWindowDestroyed(d, s);
    // 11.
    wizardState_.startEnabled = true;
    wizardState_.stopEnabled = false;
    views_.wizardStateChanged(wizardState_);
    // 12.–13.
    std::erase_if(chartPageItems_, [&](const ObserverItem& i) { return i.caption == name; });
    views_.chartPageItemsRemoved(name);
    for (int row : mainList_.removeCaption(name)) views_.listRowRemoved(row);
    // 14. The slot is free for the next new channel on this device.
    channelLists_[size_t(d)][size_t(s)].clear();
    slot.channelName.clear();
}

}  // namespace tessarin
