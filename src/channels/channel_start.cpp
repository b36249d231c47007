/*
 * Turns the wizard's fields into a channel slot on a device's thread, by one of three routes: a
 * new channel, the restart of a stopped one, or a channel loaded at start-up. Each route parses
 * the fields into the shared record_, then FillSlot copies that into the slot, so record_ must be
 * read first. The new and start-up routes go on to add a tree node, a chart window and a list row,
 * which a restart reuses. A new channel closes the port while its slot changes; a restart only
 * holds the thread's passes.
 */
#include <filesystem>

#include "acquisition/modbus_ascii.h"
#include "acquisition/modbus_rtu.h"
#include "acquisition/node_address.h"
#include "channels/channel_file.h"
#include "channels/channel_manager.h"
#include "channels/series_list_files.h"
#include "channels/wizard_reading.h"
#include "charts/chart_settings.h"
#include "config/ascii_case.h"
#include "config/list_value.h"

namespace tessarin {

namespace fs = std::filesystem;

// Returns the key of the wizard field at fault, or an empty string. Empty does not prove that a
// channel started: it is also the answer when the user declines the folder question or the channel
// is already running.
std::string ChannelManager::AddChannelClick(bool fromButton) {
    if (!fromButton) {
        startupChannel();  // start-up loading has checked the channel file already
        return {};
    }
    const std::string key = wizardDeviceKey();
    const WizardCheck check =
        CheckWizardFields(wizard_, key, options_.locale.decimalSeparator, true);
    if (!check.ok()) {
        prompts_.showMessage(check.message, check.title);
        return check.key;
    }
    // This comes before any device is created, so a refused name leaves no empty device behind.
    if (int cd = 0, cs = 0; findNameConflict(wizard_.channelName, key, cd, cs)) {
        prompts_.showMessage("The channel name \"" + wizard_.channelName +
                                 "\" is already used by the channel \"" +
                                 channelLists_[size_t(cd)][size_t(cs)] + "\" on " + deviceKey(cd) +
                                 ". Channel names must differ in more than letter case.",
                             "Warning");
        return "ChannelName";
    }
    int d = findDevice(key);
    if (d < 0 && !ensureDevice(d)) return "ComPort";
    // The slot is looked up only once the device surely has an index. No slot means a new channel,
    // an inactive slot a restart, and an active slot is left alone.
    int s = FindWizardSlot();
    if (s < 0) {
        startNewChannel(d);
    } else if (!threads_[size_t(d)]->Slot(s).active.load(std::memory_order_acquire)) {
        restartChannel(d, s);
    }
    return {};
}

// Channel files and log folders are named after the channel alone, and names are looked up
// without letter case: a name is the channel's own only as that spelling on that device.
bool ChannelManager::findNameConflict(const std::string& name, const std::string& key, int& device,
                                      int& slot) const {
    // With "Pump" stored on COM1, "pump" on COM1 conflicts and so does "Pump" on COM2. "Pump" on
    // COM1 passes, which is how a stopped channel gets to its restart. For a device that does not
    // exist yet own is -1, so every match is a conflict.
    const int own = findDevice(key);
    for (size_t d = 0; d < devices_.size(); ++d)
        for (size_t s = 0; s < channelLists_[d].size(); ++s) {
            const std::string& other = channelLists_[d][s];
            // Empty entries are slots freed by a removal; they keep their place so that the other
            // slot indices stay valid.
            if (other.empty() || !equalsIgnoreCase(other, name)) continue;
            if (int(d) == own && other == name) continue;
            device = int(d);
            slot = int(s);
            return true;
        }
    return false;
}

// Creates the wizard's device when it has no thread yet; false (nothing changed) when that
// is refused.
bool ChannelManager::ensureDevice(int& d) {
    const std::string key = wizardDeviceKey();
    if (int(devices_.size()) >= kMaxRegularDevices) {
        prompts_.showMessage("No more devices can be added: the program serves at most 253.",
                             "Error");
        return false;
    }
    if (wizard_.commType == 0) {
        // The port is tried before createDevice, so a refusal changes nothing and the caller can
        // return at once.
        if (!options_.tryPort(key)) {
            prompts_.showMessage(key + " is using by another application!", "Error");
            return false;
        }
        d = createDevice(key);
        threads_[size_t(d)]->SetTransport(kTransportSerial);
        StoreMergeGap(d, kNewDeviceMergeGap);
    } else {
        d = AddNodeDevice(wizard_.node, kProtocolRtu);
    }
    return true;
}

// Returns the index of the node's device, creating it if needed, or -1 for unusable text or a full
// device list. An existing device is found before the limit is checked, so it is still returned
// when the list is full; it keeps its own protocol and the argument is ignored.
int ChannelManager::AddNodeDevice(const std::string& nodeText, int protocol) {
    const std::string key = deviceKeyFromNodeText(nodeText);
    if (key.empty()) return -1;
    if (const int d = findDevice(key); d >= 0) return d;
    if (int(devices_.size()) >= kMaxRegularDevices) return -1;
    NodeAddress address;
    parseNodeAddress(key, address);
    const int d = createDevice(key);
    makeNode(*threads_[size_t(d)], address, protocol);
    writeConfList("Set" + key, {"1", std::to_string(protocol)});
    StoreMergeGap(d, kNewDeviceMergeGap);
    return d;
}

// Transport and protocol are set before the socket is created, and the remote address comes last,
// once there is a socket to use it.
void ChannelManager::makeNode(TSeriThread& t, const NodeAddress& address, int protocol) {
    t.SetTransport(kTransportNode);
    t.SetProtocol(protocol);
    t.CreateSocket();
    t.SetRemote(nodeRemoteAddress(address), address.port);
}

// Everything that can refuse comes first: the slot limit, then the question about old logs. Only
// after both are files deleted and lists changed, so a "No" leaves disk and lists as they were.
void ChannelManager::startNewChannel(int d) {
    TSeriThread& t = *threads_[size_t(d)];
    auto& list = channelLists_[size_t(d)];
    int freeSlot = -1;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].empty()) {
            freeSlot = int(i);
            break;
        }
    // A list of full length is refused only when none of its entries is empty; a freed slot can
    // still be taken.
    if (freeSlot < 0 && int(list.size()) >= kSlotCount) {
        prompts_.showMessage(
            "No more channels can be added to " + deviceKey(d) + ": a device serves at most 247.",
            "Error");
        return;
    }
    const std::string& name = wizard_.channelName;
    const std::string base = wizard_.directory + "/" + name + "_";
    // 1. The log folder: the last existing numbered one, or number 1. The forms with an error
    // code: a path the file system refuses (too long, no access) is a folder that is not
    // there, never an exception out of the window's event handler.
    std::error_code ec;
    // The search starts at 2, so n - 1 is at least 1. With folders 1, 2 and 3 present the loop
    // stops at n = 4 and folder 3 is used; with none, or only folder 1, it stops at 2 and folder 1
    // is used. A gap ends the search: with 1 and 3 present the result is 1.
    int n = 2;
    while (fs::is_directory(base + std::to_string(n), ec)) ++n;
    const std::string folder = base + std::to_string(n - 1);
    // 2. Reusing a folder deletes its data logs: ask first.
    if (fs::exists(folder, ec)) {
        const std::string question =
            "You will lost all data on the following directory: " + folder +
            "\n\n Are you sure that you want to add this channel ?";
        if (!prompts_.askYesNo(question, "Warning", Destroys::kYes)) {
            hideWizard();
            return;
        }
    }
    // 3. Delete the old data logs, up to the first gap.
    for (int m = 1;; ++m) {
        // With logs 1, 2 and 4 present, 1 and 2 are deleted and the missing 3 ends the loop, so 4
        // stays.
        const std::string file = folder + "/" + name + "_" + std::to_string(m) + ".txt";
        if (!fs::exists(file, ec)) break;
        fs::remove(file, ec);
    }
    // 4. The first free slot, or a new one.
    const int s = freeSlot >= 0 ? freeSlot : int(list.size());
    // Without a free slot s equals the list's size, one past the last entry.
    setChannelListEntry(d, s, name);
    // 5. The "Chart" page item.
    addChartPageItem(d, s);
    // 6.–7. Fill the slot while the thread is stopped.
    t.ClosePort();
    // The protocol comes from the thread, because it belongs to the device and all its channels
    // share it.
    record_ =
        ReadWizardFields(wizard_, deviceKey(d), t.GetProtocol(), options_.locale.decimalSeparator);
    FillSlot(d, s);
    clearWriterState(d, s);
    DeviceStr_& slot = t.Slot(s);
    slot.treeItemId = AddTreeNode(d, s, record_.groupName, record_.channelName);
    slot.folderNumber = n - 1;
    slot.folderStartTime = clock_.now();
    createChannelSeries(d, s, true);
    applyChartSettings(d, s);
    t.SetRunningCount(t.GetRunningCount() + 1);
    // File numbering begins again at 1, the number the deletion above began with.
    slot.fileNumber = 1;
    resetTiming(slot);
    SaveDevice2FileClick();
    views_.titleAnimationStopped();
    writeChannelKeys(channelFile(name),
                     {{"LeftMin", "0"}, {"LeftMax", "0"}, {"BottomMin", "0"}, {"BottomMax", "0"}});
    views_.chartWindowShown(d, s);
    // Set only after the slot is filled: the release store makes those fields visible to a thread
    // that reads the flag with acquire. It also precedes OpenPort, so the channel is already
    // active when polling resumes.
    slot.active.store(true, std::memory_order_release);
    // If the port does not open, the fields stay editable; the channel is still listed and stored.
    SetEditable(!t.OpenPort());
    AddMainListRow(d, s);
    writeConfList(deviceKey(d), list);
    addStartedDevice(deviceKey(d));
    hideWizard();
}

// Log numbering, folder and record number are left as they are, so the channel carries on where it
// stopped. There is no return between HoldPasses and ResumePasses; one added there would leave the
// thread held.
void ChannelManager::restartChannel(int d, int s) {
    TSeriThread& t = *threads_[size_t(d)];
    // The last visit of the stopped slot may still be under way: the slot's texts and
    // counters change only once the thread rests at its pass boundary. The line stays open,
    // so a node is not reconnected for it.
    t.HoldPasses();
    record_ =
        ReadWizardFields(wizard_, deviceKey(d), t.GetProtocol(), options_.locale.decimalSeparator);
    FillSlot(d, s);
    ChannelSeriesFiles files(paths_.channelFolder);
    SeriesSaveClick(TSeriesInfo{record_.channelName, d, s}, chartPageItems_, files, charts_);
    DeviceStr_& slot = t.Slot(s);
    charts_.setChannelColour(d, s, slot.channelColour);
    SaveDevice2FileClick();
    // Request timing and reply counts start afresh, as in resetTiming, but fileStartTime is kept
    // because the log file goes on.
    slot.lastRequestCounter = 0;
    slot.channelStartCounter = clock_.counter();
    slot.counterFrequency = clock_.frequency();
    slot.replies.reset();
    slot.active.store(true, std::memory_order_release);
    t.SetRunningCount(t.GetRunningCount() + 1);
    t.ResumePasses();
    SetEditable(false);
    applyChartSettings(d, s);
    views_.titleAnimationStopped();
    views_.chartDataChanged(d, s);
}

// Nobody is asked anything here: problems go to the report and the channel is skipped, so that
// loading can continue with the next one.
void ChannelManager::startupChannel() {
    const std::string key = wizardDeviceKey();
    const int d = findDevice(key);
    if (d < 0) {  // loading creates every device first
        report("Channel " + wizard_.channelName + " not loaded: its device " + key +
               " is not in \"DEVICES\".");
        return;
    }
    addStartedDevice(key);
    auto& list = channelLists_[size_t(d)];
    if (int(list.size()) >= kSlotCount) {
        report("Channel " + wizard_.channelName + " not loaded: " + key +
               " serves at most 247 channels.");
        return;
    }
    // Loaded channels are appended in loading order. The third one makes the count 3 and gets slot
    // 2.
    list.push_back(wizard_.channelName);
    threads_[size_t(d)]->SetChannelListCount(int(list.size()));
    const int s = int(list.size()) - 1;
    addChartPageItem(d, s);
    TSeriThread& t = *threads_[size_t(d)];
    record_ = ReadWizardFields(wizard_, key, t.GetProtocol(), options_.locale.decimalSeparator);
    FillSlot(d, s);
    DeviceStr_& slot = t.Slot(s);
    slot.treeItemId = AddTreeNode(d, s, record_.groupName, record_.channelName);
    createChannelSeries(d, s, false);
    views_.chartWindowShown(d, s);
    applyChartSettings(d, s);
    t.SetRunningCount(t.GetRunningCount() + 1);
    resetTiming(slot);
    AddMainListRow(d, s);
    views_.titleAnimationStopped();
}

// A freed slot may still hold what its last channel left: none of it belongs to the next.
void ChannelManager::clearWriterState(int d, int s) {
    DeviceStr_& slot = threads_[size_t(d)]->Slot(s);
    // The lock covers the pending text and its accounting together, so they cannot be seen out of
    // step.
    std::lock_guard lock(slot.logMutex);
    PendingText().swap(slot.pendingLogText);  // its buffer too: the budget no longer counts it
    // Gives back exactly what this slot had charged: 4096 charged becomes a charge of -4096.
    // Zeroing the field afterwards keeps it from being given back twice.
    pendingBudget_.charge(-int64_t(slot.pendingCharged));
    slot.pendingCharged = 0;
    slot.logWriteFailing = false;
    slot.droppedRecords = 0;
    slot.droppedAtFailure = 0;
    slot.flushNow.store(false);
    threads_[size_t(d)]->RecordNumber(s) = 0;
}

void ChannelManager::resetTiming(DeviceStr_& slot) {
    slot.replies.reset();
    slot.channelStartCounter = clock_.counter();
    slot.counterFrequency = clock_.frequency();
    slot.lastRequestCounter = 0;
    slot.fileStartTime = 0;
    slot.lastFlushTime = 0;
}

// Needs a freshly read record_, though the colours and value format come straight from wizard_.
// Callers that create charts or read the slot's status do so after this.
void ChannelManager::FillSlot(int d, int s) {
    TSeriThread& t = *threads_[size_t(d)];
    DeviceStr_& slot = t.Slot(s);
    const ChannelRecord& r = record_;
    t.SetTransport(r.transport);
    slot.transport = r.transport;
    slot.deviceKey = r.deviceKey;
    slot.slaveId = r.slaveId;
    slot.functionCode = r.functionCode;
    slot.offset = uint32_t(r.offset);
    slot.quantity = uint32_t(r.quantity);
    slot.ioType = r.ioType;
    slot.wordOrder = r.wordOrder;
    slot.replyLength = r.replyLength;
    // Uses the slot's offset and quantity, so it must follow their assignment above. The check
    // depends on the protocol's framing, hence the two functions.
    slot.requestCheck =
        r.protocol == kProtocolAscii
            ? AsciiRequestCheck(r.slaveId, r.functionCode, slot.offset, slot.quantity)
            : RtuRequestCheck(r.slaveId, r.functionCode, slot.offset, slot.quantity);
    slot.readInterval = r.readInterval;
    slot.responseTime = r.responseTime;
    slot.timeOut = r.timeOut;
    slot.channelName = r.channelName;
    slot.groupName = r.groupName;
    slot.logDirectory = r.logDirectory;
    slot.startTime = clock_.now();
    slot.channelColour = wizard_.channelColour;
    slot.backgroundColour = wizard_.backgroundColour;
    slot.gridColour = wizard_.gridColour;
    slot.axisColour = wizard_.axisColour;
    slot.valueFormatIndex = std::to_string(wizard_.valueFormat);
    slot.scale = r.scale;
    slot.newFileInterval = r.newFileInterval;
    slot.newFolderInterval = r.newFolderInterval;
    slot.title = r.title;
    // This value lasts only for a restart; the other two routes call resetTiming later, which sets
    // it to 0.
    slot.lastFlushTime = clock_.now();
    t.SetDeviceIndex(d);
}

// Channels of one group share a parent node. 0 can mean "no such group" because node ids start at
// 1.
int ChannelManager::AddTreeNode(int d, int s, const std::string& group, const std::string& name) {
    int parent = tree_.lastNodeWithText(group);
    if (parent == 0) {
        parent = tree_.add(tree_.rootId(), group);
        views_.treeNodeAdded(parent, tree_.rootId(), group);
    }
    // TFormInfo takes the slot index first and the device index second, the reverse of this
    // method's arguments.
    const int id = tree_.add(parent, name, TFormInfo{s, d, name});
    views_.treeNodeAdded(id, parent, name);
    return id;
}

// Reads record_, so it must run before another channel's fields are parsed.
void ChannelManager::AddMainListRow(int d, int s) {
    const ChannelRecord& r = record_;
    MainListRow row;
    row.caption = r.channelName;
    row.group = r.groupName;
    row.readInterval = std::to_string(r.readInterval);
    row.responseTime = std::to_string(r.responseTime);
    row.timeout = std::to_string(r.timeOut);
    row.comPort = r.deviceKey;
    row.slaveId = std::to_string(r.slaveId);
    row.function = std::to_string(r.functionCode);
    row.offset = std::to_string(r.offset);
    row.value = "0";
    row.device = d;
    row.slot = s;
    SetRowStatus(row, ReadChannelStatus(*threads_[size_t(d)], s));
    mainList_.add(row);
    views_.listRowAdded(row);
}

void ChannelManager::createChannelSeries(int d, int s, bool fromWizard) {
    const DeviceStr_& slot = threads_[size_t(d)]->Slot(s);
    charts_.createChannelSeries(d, s, slot.channelName, slot.channelColour, fromWizard);
    views_.chartWindowCreated(d, s, slot.channelName, slot.title);
}

// Takes the colours from the slot, so FillSlot must have run, and the chart window must have been
// created.
void ChannelManager::applyChartSettings(int d, int s) {
    const DeviceStr_& slot = threads_[size_t(d)]->Slot(s);
    const ChartSettings settings = ChartSettingsFor(
        ChannelColours{slot.channelColour, slot.backgroundColour, slot.gridColour, slot.axisColour},
        slot.valueFormatIndex);
    views_.chartSettingsApplied(d, s, settings);
}

// Takes the name from wizard_ because both callers get here before record_ is filled.
void ChannelManager::addChartPageItem(int d, int s) {
    chartPageItems_.push_back(
        ObserverItem{wizard_.channelName, TSeriesInfo{wizard_.channelName, d, s}, false});
    views_.chartPageItemAdded(wizard_.channelName);
}

}  // namespace tessarin
