#include "acquisition/node_address.h"
#include "acquisition/port_list.h"
#include "channels/channel_file.h"
#include "channels/channel_manager.h"
#include "channels/series_list_files.h"
#include "channels/wizard_reading.h"
#include "charts/stored_data_reload.h"
#include "config/key_value_file.h"
#include "config/list_value.h"
#include "config/whole_number.h"

namespace tessarin {

namespace {
bool wholeItems(const std::vector<std::string>& items, size_t count, std::vector<int32_t>& out) {
    if (items.size() < count) return false;
    out.assign(count, 0);
    for (size_t i = 0; i < count; ++i)
        if (!parseWholeNumber(items[i], out[i])) return false;
    return true;
}
}  // namespace

void ChannelManager::FormCreate() {
    loaded_ = false;
    portList_ = options_.listPorts();
    if (portList_.empty()) portList_ = fallbackPortNames();
    views_.portListFilled(portList_);

    std::vector<std::string> keys;
    if (ReadListValue(paths_.confFile, "DEVICES", keys) == 0) {
        views_.splashCreated(options_.showSplash);
        views_.splashProgress(1, 0, int(keys.size()) + 1, 0);
        for (size_t i = 0; i < keys.size(); ++i) {
            const std::string& key = keys[i];
            if (int(devices_.size()) >= kMaxRegularDevices) {
                report("Device " + key + " not loaded: the program serves at most 253 devices.");
                continue;
            }
            const int d = createDevice(key);
            std::string problem;
            if (!applyDeviceSettings(d, key, problem)) report(problem);

            std::vector<std::string> names;
            if (ReadListValue(paths_.confFile, key, names) != 0) continue;
            views_.splashProgress(1, 0, int(keys.size()) + 1, int(i));
            int progress = 0;
            views_.splashProgress(2, 0, 2 * int(names.size()), progress);
            for (const std::string& name : names) {
                views_.splashProgress(2, 0, 2 * int(names.size()), ++progress);
                const std::string file = channelFile(name);
                if (KeyValueFile::fileExists(file)) {
                    std::string error;
                    WizardFields fields = wizard_;
                    if (ReadChannelFile(file, fields, error) != ChannelFileRead::ok) {
                        report("Channel file " + file + " skipped: " + error);
                    } else if (const WizardCheck check = CheckWizardFields(
                                   fields,
                                   MakeDeviceKey(fields.commType, fields.comPort, fields.node),
                                   options_.locale.decimalSeparator, false);
                               !check.ok()) {
                        report("Channel file " + file + " skipped: " + check.message);
                    } else {
                        wizard_ = fields;
                        AddChannelClick(false);
                    }
                } else {
                    // A channel without its file leaves the device's stored list.
                    std::vector<std::string> stored;
                    if (ReadListValue(paths_.confFile, key, stored) == 0) {
                        std::erase(stored, name);
                        writeConfList(key, stored);
                    }
                }
                pause(50);
                views_.splashProgress(2, 0, 2 * int(names.size()), ++progress);
            }
            pause(50);
        }
        // Final step: stored data into the charts, then every channel polls.
        reloadStoredData();
        for (size_t d = 0; d < devices_.size(); ++d) {
            TSeriThread& t = *threads_[d];
            const auto& list = channelLists_[d];
            for (size_t s = 0; s < list.size(); ++s)
                if (!list[s].empty()) t.Slot(int(s)).active.store(true, std::memory_order_release);
            t.OpenPort();
            views_.treeExpanded();
        }
        views_.splashClosed();
    }
    loaded_ = true;
}

bool ChannelManager::applyDeviceSettings(int d, const std::string& key, std::string& problem) {
    std::vector<std::string> items;
    if (ReadListValue(paths_.confFile, "Set" + key, items) != 0) return true;  // defaults
    TSeriThread& t = *threads_[size_t(d)];
    std::vector<int32_t> v;
    const auto bad = [&] {
        problem = "Settings \"Set" + key + "\" of the device file are not valid; " + key +
                  " keeps its default settings.";
        return false;
    };
    if (items.empty()) return bad();
    if (items[0] == "0") {
        if (!wholeItems(items, 6, v) || v[1] <= 0) return bad();
        t.SetTransport(kTransportSerial);
        t.SetBaudRate(uint32_t(v[1]));
        t.SetByteSize(v[2]);
        t.SetParity(v[3]);
        t.SetStopBits(v[4]);
        t.SetProtocol(v[5]);
    } else if (items[0] == "1") {
        NodeAddress address;
        if (!wholeItems(items, 2, v) || !parseNodeAddress(key, address)) return bad();
        t.SetTransport(kTransportNode);
        t.SetProtocol(v[1]);
        t.CreateSocket();
        t.SetRemote(nodeRemoteAddress(address), address.port);
    }
    return true;
}

void ChannelManager::reloadStoredData() {
    ChannelSeriesFiles seriesFiles(paths_.channelFolder);
    std::vector<ReloadChannel> channels;
    for (size_t d = 0; d < devices_.size(); ++d)
        for (size_t s = 0; s < channelLists_[d].size(); ++s) {
            if (channelLists_[d][s].empty()) continue;
            const DeviceStr_& slot = threads_[d]->Slot(int(s));
            channels.push_back(ReloadChannel{slot.channelName, int(d), int(s), slot.logDirectory,
                                             slot.channelColour,
                                             seriesFiles.readSeries(slot.channelName)});
        }
    const StartedChannelLookup findStarted =
        [this](const std::string& name) -> std::optional<ChannelAddress> {
        int d = 0, s = 0;
        if (!FindChannel(name, d, s)) return std::nullopt;
        return ChannelAddress{d, s};
    };
    ReloadContext context;
    context.now = clock_.now();
    const auto results = ReloadStoredData(channels, findStarted, charts_, context);
    for (size_t k = 0; k < channels.size() && k < results.size(); ++k) {
        const ReloadChannel& c = channels[k];
        TSeriThread& t = *threads_[size_t(c.deviceIndex)];
        DeviceStr_& slot = t.Slot(c.slotIndex);
        slot.folderNumber = results[k].folderNumber;
        slot.fileNumber = results[k].fileNumber;
        slot.folderStartTime = results[k].folderStartTime;
        t.RecordNumber(c.slotIndex) = int32_t(results[k].recordCounter);
        views_.chartDataChanged(c.deviceIndex, c.slotIndex);
    }
    if (!options_.keepChartPoints) {
        // The headless logger needed the reload only for the writers' state.
        for (const ReloadChannel& c : channels) charts_.removeChannel(c.deviceIndex, c.slotIndex);
    }
}

std::vector<UnwrittenRecords> ChannelManager::StopAllChannels() {
    LogEnvironment env{clock_, options_.locale};
    env.budget = &pendingBudget_;
    // Through the queue, so these come after what the threads said before they paused.
    env.report = [this](const std::string& text) {
        panel_.set(text);
        deliveries_.setMessage(text);
    };
    std::vector<UnwrittenRecords> unwritten;
    for (size_t d = 0; d < devices_.size(); ++d) {
        TSeriThread& t = *threads_[d];
        const auto& list = channelLists_[d];
        if (t.IsPortOpen()) {
            for (size_t s = 0; s < list.size(); ++s) {
                if (list[s].empty()) continue;
                DeviceStr_& slot = t.Slot(int(s));
                slot.flushNow.store(true);
                slot.active.store(false, std::memory_order_release);
            }
            // A visit under way may still deliver a sample: let it end before the last write.
            t.ClosePort();
        }
        // A device closed earlier (a port that did not open again) polls nothing, but may
        // still hold records.
        for (size_t s = 0; s < list.size(); ++s) {
            if (list[s].empty()) continue;
            DeviceStr_& slot = t.Slot(int(s));
            slot.flushNow.store(true);
            WriteDataLog(slot, t.RecordNumber(int(s)), 0, "0", env);
            if (const uint64_t n = UnwrittenRecordCount(slot)) {
                unwritten.push_back({slot.channelName, n});
                env.report(slot.channelName + " : " + std::to_string(n) +
                           " RECORDS COULD NOT BE WRITTEN TO THE DATA LOG");
            }
        }
    }
    return unwritten;
}

void ChannelManager::ClearStartupConfiguration() {
    if (devices_.empty()) return;
    for (size_t d = 0; d < devices_.size(); ++d)
        for (const std::string& name : channelLists_[d]) {
            if (name.empty()) continue;
            const std::string file = channelFile(name);
            if (KeyValueFile::fileExists(file)) writeChannelKeys(file, {{"Series", ""}});
        }
    KeyValueFile conf;
    if (conf.load(paths_.confFile)) {
        conf.remove("DEVICES");
        conf.save(paths_.confFile);
    }
}

}  // namespace tessarin
