#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/clock.h"
#include "acquisition/delivery_queue.h"
#include "acquisition/line_factory.h"
#include "acquisition/locale_format.h"
#include "acquisition/message_panel.h"
#include "acquisition/node_address.h"
#include "acquisition/seri_thread.h"
#include "channels/channel_record.h"
#include "channels/channel_views.h"
#include "channels/groups_tree.h"
#include "channels/main_list.h"
#include "channels/program_paths.h"
#include "channels/wizard_fields.h"
#include "charts/observer_selection.h"
#include "charts/series_store.h"

namespace tessarin {

constexpr int kMaxDevices = 254;
constexpr int kMaxRegularDevices = 253;  // index 253 belongs to the register writer

struct ChannelManagerOptions {
    LocaleFormat locale;
    Clock* clock = nullptr;                               // default: the system clock
    LineFactory* lines = nullptr;                         // default: real serial ports and sockets
    std::function<void()> pumpEvents;                     // while a node connect waits
    std::function<bool(const std::string&)> tryPort;      // default: the real in-use test
    std::function<std::vector<std::string>()> listPorts;  // default: the system's ports
    bool showSplash = false;                              // the "ShowSplash" start-up option
    bool keepChartPoints = true;                          // the headless logger keeps none
    bool threadsOnOwnLoop = true;  // false: tests drive the polling passes themselves
    size_t pendingBudget = kDefaultPendingBudget;  // pending data-log text of all channels
};

// A channel whose records did not all reach its data log by the channel stop.
struct UnwrittenRecords {
    std::string channelName;
    uint64_t count = 0;
};

// The run-time model behind the channel wizard `TAddNewDeviceForm`: device list, thread
// table, channel lists, started-device list and the chart data, with the wizard's actions.
// Lives on the user-interface thread; polling threads reach it only through their slots and
// the delivery queue.
class ChannelManager {
public:
    ChannelManager(ProgramPaths paths, ChannelViews& views, Prompts& prompts,
                   ChannelManagerOptions options = {});
    // Stops and joins every polling thread before the tables go.
    ~ChannelManager();
    ChannelManager(const ChannelManager&) = delete;
    ChannelManager& operator=(const ChannelManager&) = delete;

    // --- model ---
    bool IsLoaded() const { return loaded_; }
    int deviceCount() const { return int(devices_.size()); }
    const std::string& deviceKey(int device) const { return devices_[size_t(device)]; }
    TSeriThread& thread(int device) { return *threads_[size_t(device)]; }
    const std::vector<std::string>& channelList(int device) const {
        return channelLists_[size_t(device)];
    }
    const std::vector<std::string>& startedDevices() const { return started_; }
    int findDevice(const std::string& key) const;  // letter case ignored; -1 when absent
    bool FindChannel(const std::string& name, int& device, int& slot) const;
    int FindWizardDevice() const;
    int FindWizardSlot() const;
    std::string wizardDeviceKey() const;
    const ChannelRecord& workingRecord() const { return record_; }

    // --- the wizard ---
    WizardFields& wizard() { return wizard_; }
    Prompts& prompts() { return prompts_; }
    const WizardState& wizardState() const { return wizardState_; }
    std::vector<ObserverItem>& chartPageItems() { return chartPageItems_; }
    const std::vector<std::string>& portList() const { return portList_; }
    void SetEditable(bool editable);
    void showWizard();
    void hideWizard();
    // The "Chart" page for the wizard's channel: its swatches and, for every started channel,
    // a check mark when that channel is drawn in this channel's window. A channel not started
    // yet clears every mark.
    void TabSheetChartShow();
    // "Start Logging"; false: the start-up variant. A start refused over one field returns
    // that field's channel file key (as `WizardCheck::key`), else "".
    std::string AddChannelClick(bool fromButton = true);
    void StopChannelClick();    // "Stop Logging"
    void DeleteChannelClick();  // "Remove Channel"
    void RemoveChannel(int device, int slot);
    void SaveDevice2FileClick();  // "Save To File"
    // A node device without channels yet, as the Ethernet node dialog adds one: its thread
    // and its "Set" record. Returns the device index, or -1 when refused.
    int AddNodeDevice(const std::string& nodeText, int protocol);
    // A serial device without channels yet, as the serial settings dialog adds one: its
    // thread keeps the default settings and stays closed; no record is written. Returns the
    // device index, or -1 when refused.
    int AddSerialDevice(const std::string& port);
    // A device's merged-read gap (kMergeOff: off), on its thread and as its device-file line.
    bool StoreMergeGap(int device, int gap);
    // Stores a device's "Set" record in the device file.
    bool StoreDeviceSettings(const std::string& key, const std::vector<std::string>& items) {
        return writeConfList("Set" + key, items);
    }
    // What a polling thread of this manager runs with: clock, lines, delivery queue, panel.
    AcquisitionContext threadContext();
    // Whether start-up loading would take this port's line (the in-use test).
    bool portIsFree(const std::string& port) const { return options_.tryPort(port); }

    // "Open From File": fills the wizard from a channel file; false with a message shown. A
    // value no channel can run with is named in a warning, with the fields filled all the
    // same for the user to mend.
    bool OpenChannelFile(const std::string& path);

    // --- start-up and shutdown ---
    void FormCreate();  // start-up loading of every stored device and channel
    // The close path's channel stop: every channel of an open device stops, and every
    // channel (also of a device closed earlier) writes its pending records. Returns the channels
    // with records that could not be written (also dropped ones), each also shown as a message.
    std::vector<UnwrittenRecords> StopAllChannels();
    // The answer No at exit: the next start loads nothing.
    void ClearStartupConfiguration();

    // --- what the polling threads show ---
    DeliveryQueue& deliveries() { return deliveries_; }
    MessagePanel& messagePanel() { return panel_; }
    // Applies every queued sample, value and message in order (user-interface thread), then
    // brings the channel list's states and reply counts up to date.
    size_t applyDeliveries();
    // The channel list's states and reply counts as the polling threads left them; returns
    // how many rows changed.
    int refreshListStatus();

    // --- views the core keeps ---
    SeriesStore& charts() { return charts_; }
    GroupsTree& tree() { return tree_; }
    MainList& mainList() { return mainList_; }
    const ProgramPaths& paths() const { return paths_; }

private:
    class Applier;

    int createDevice(const std::string& key);
    bool ensureDevice(int& device);
    // Another channel, on any device, whose name equals `name` ignoring letter case.
    bool findNameConflict(const std::string& name, const std::string& deviceKey, int& device,
                          int& slot) const;
    void FillSlot(int device, int slot);
    void resetTiming(DeviceStr_& slot);
    void clearWriterState(int device, int slot);
    int AddTreeNode(int device, int slot, const std::string& group, const std::string& name);
    void AddMainListRow(int device, int slot);
    void createChannelSeries(int device, int slot, bool fromWizard);
    void applyChartSettings(int device, int slot);
    void addChartPageItem(int device, int slot);
    void writeStartedDevices();
    // A list value of the device file; the program folder is made on the first write.
    bool writeConfList(const std::string& key, const std::vector<std::string>& items);
    void addStartedDevice(const std::string& key);
    void setChannelListEntry(int device, int slot, const std::string& name);
    void startNewChannel(int device);
    void restartChannel(int device, int slot);
    void startupChannel();
    bool applyDeviceSettings(int device, const std::string& key, std::string& problem);
    void makeNode(TSeriThread& thread, const NodeAddress& address, int protocol);
    // Why a stored channel listed as `listed` under `device` cannot be loaded from `file`
    // (the message to show), or empty with `fields` read from the file.
    std::string startupChannelProblem(const std::string& device, const std::string& listed,
                                      const std::string& file, WizardFields& fields);
    // Why the fields read from a channel file cannot be started, naming the key and its value
    // as stored; empty when they can.
    std::string fieldProblem(const std::string& file, const WizardFields& fields);
    // A device file that is there but cannot be read, or holds binary data, is reported.
    void reportUnreadableConf();
    void reloadStoredData();
    void report(const std::string& text);
    // The data-log writer's surroundings for writes on this thread: the shared budget, and
    // reports through the queue, after what the polling threads said before.
    LogEnvironment logEnvironment();
    void pause(uint32_t ms);
    std::string channelFile(const std::string& name) const;

    ProgramPaths paths_;
    ChannelViews& views_;
    Prompts& prompts_;
    ChannelManagerOptions options_;
    Clock& clock_;
    MessagePanel panel_;
    DeliveryQueue deliveries_;
    PendingBudget pendingBudget_;

    std::vector<std::string> devices_;
    std::vector<std::unique_ptr<TSeriThread>> threads_;
    std::vector<std::vector<std::string>> channelLists_;
    std::vector<std::string> started_;
    bool loaded_ = false;

    WizardFields wizard_;
    WizardState wizardState_;
    ChannelRecord record_;
    std::vector<ObserverItem> chartPageItems_;
    std::vector<std::string> portList_;

    SeriesStore charts_;
    GroupsTree tree_;
    MainList mainList_;
};

}  // namespace tessarin
