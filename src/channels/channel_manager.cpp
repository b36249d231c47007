/*
 * Keeps the device keys, their polling threads and their channel lists in step, so that one device
 * index selects the same device in all three. Polling threads hand samples, values and messages to
 * the delivery queue given to them by threadContext; applyDeliveries drains it on the
 * user-interface thread through Applier, which updates the charts and the list and tells the
 * views. The wizard is matched to this model by its device key first and its channel name second.
 * Settings go to the device file and the channels' own files.
 */
#include "channels/channel_manager.h"

#include <filesystem>

#include "acquisition/port_list.h"
#include "acquisition/serial_port_posix.h"
#include "channels/channel_file.h"
#include "channels/merge_setting.h"
#include "channels/stored_values.h"
#include "channels/wizard_reading.h"
#include "charts/chart_settings.h"
#include "config/ascii_case.h"
#include "config/key_value_file.h"
#include "config/list_value.h"

namespace tessarin {

// Applies deliveries of the polling threads to the chart data, the channel list and the
// message panel's viewers.
class ChannelManager::Applier final : public AcquisitionViews {
public:
    explicit Applier(ChannelManager& m) : m_(m) {}
    void appendSample(int d, int s, double t, const std::string& text) override {
        if (!m_.options_.keepChartPoints) return;
        if (m_.charts_.appendSample(d, s, t, text)) {
            // The views are told about the windows that draw this channel, not about the channel
            // itself: a sample of device 0, slot 2 drawn in the window of device 1, slot 0
            // announces (1, 0).
            if (const auto* list = m_.charts_.observers().find(d, s))
                for (const TSeriesInfo& e : *list)
                    m_.views_.chartDataChanged(e.deviceIndex, e.slotIndex);
        }
    }
    void setChannelValue(const std::string& name, const std::string& text) override {
        const int row = m_.mainList_.findCaptionIgnoreCase(name);
        // A value can still be queued when its row is gone; it is then dropped.
        if (row < 0) return;
        m_.mainList_.row(row).value = text;
        m_.views_.listValueSet(row, text);
    }
    void setMessage(const std::string& text) override { m_.views_.messageShown(text); }

private:
    ChannelManager& m_;
};

// The clock, the budget and the decimal separator are read from options_, because the parameter
// has been moved from by then. This relies on options_ being declared ahead of those members in
// the class.
ChannelManager::ChannelManager(ProgramPaths paths, ChannelViews& views, Prompts& prompts,
                               ChannelManagerOptions options)
    : paths_(std::move(paths)),
      views_(views),
      prompts_(prompts),
      options_(std::move(options)),
      clock_(options_.clock ? *options_.clock : systemClock()),
      pendingBudget_(options_.pendingBudget),
      channelLists_(kMaxDevices),
      charts_(options_.locale.decimalSeparator) {
    if (!options_.lines) options_.lines = &systemLineFactory();
    if (!options_.tryPort) options_.tryPort = [](const std::string& name) { return TryPort(name); };
    if (!options_.listPorts) options_.listPorts = [] { return ListPorts(); };
}

ChannelManager::~ChannelManager() {
    // Threads first: none may touch a slot, a list or the queue after this.
    threads_.clear();
}

int ChannelManager::findDevice(const std::string& key) const {
    for (size_t i = 0; i < devices_.size(); ++i)
        if (equalsIgnoreCase(devices_[i], key)) return int(i);
    return -1;
}

// Unlike the wizard's lookups this compares names with letter case, and takes them from the slots,
// not the list. The outputs stay untouched when nothing matches.
bool ChannelManager::FindChannel(const std::string& name, int& device, int& slot) const {
    for (size_t d = 0; d < devices_.size(); ++d)
        for (size_t s = 0; s < channelLists_[d].size() && s < size_t(kSlotCount); ++s)
            if (threads_[d]->Slot(int(s)).channelName == name) {
                device = int(d);
                slot = int(s);
                return true;
            }
    return false;
}

std::string ChannelManager::wizardDeviceKey() const {
    return MakeDeviceKey(wizard_.commType, wizard_.comPort, wizard_.node);
}

int ChannelManager::FindWizardDevice() const {
    return findDevice(wizardDeviceKey());
}

int ChannelManager::FindWizardSlot() const {
    const int d = FindWizardDevice();
    if (d < 0) return -1;
    const auto& list = channelLists_[size_t(d)];
    for (size_t s = 0; s < list.size(); ++s)
        if (equalsIgnoreCase(list[s], wizard_.channelName)) return int(s);
    return -1;
}

// The context points at members of this manager, so a thread made with it must end before they do;
// the destructor sees to that.
AcquisitionContext ChannelManager::threadContext() {
    AcquisitionContext ctx;
    ctx.clock = &clock_;
    ctx.views = &deliveries_;
    ctx.messagePanel = &panel_;
    ctx.lines = options_.lines;
    ctx.locale = options_.locale;
    ctx.pumpEvents = options_.pumpEvents;
    ctx.manualPasses = !options_.threadsOnOwnLoop;
    ctx.pendingBudget = &pendingBudget_;
    return ctx;
}

int ChannelManager::AddSerialDevice(const std::string& port) {
    // With 253 devices present the next index would be 253, the register writer's, so the table
    // counts as full.
    if (port.empty() || int(devices_.size()) >= kMaxRegularDevices) return -1;
    // A known port returns its existing index and keeps its transport and merge gap.
    if (const int d = findDevice(port); d >= 0) return d;
    const int d = createDevice(port);
    threads_[size_t(d)]->SetTransport(kTransportSerial);
    threads_[size_t(d)]->SetMergeGap(kNewDeviceMergeGap);
    return d;
}

int ChannelManager::createDevice(const std::string& key) {
    auto thread = std::make_unique<TSeriThread>(threadContext());
    thread->SetPortName(key);
    thread->SetTimeCritical(true);
    thread->SetRetryOpen(true);
    // Taken before the push, so it equals the position the thread is about to get: with four
    // devices it is 4, and the return value is 5 - 1 = 4.
    thread->SetDeviceIndex(int(devices_.size()));
    threads_.push_back(std::move(thread));
    devices_.push_back(key);
    return int(devices_.size()) - 1;
}

void ChannelManager::setChannelListEntry(int device, int slot, const std::string& name) {
    auto& list = channelLists_[size_t(device)];
    // Grows the list up to the slot, leaving empty names in between: slot 3 in a list of one gives
    // four entries, with 1 and 2 empty. The thread is then told the new length.
    if (slot >= int(list.size())) list.resize(size_t(slot) + 1);
    list[size_t(slot)] = name;
    threads_[size_t(device)]->SetChannelListCount(int(list.size()));
}

void ChannelManager::SetEditable(bool editable) {
    wizardState_.editable = editable;
    wizardState_.startEnabled = editable;
    wizardState_.stopEnabled = !editable;
    views_.wizardStateChanged(wizardState_);
}

void ChannelManager::showWizard() {
    wizardState_.visible = true;
    views_.wizardStateChanged(wizardState_);
}

void ChannelManager::hideWizard() {
    wizardState_.visible = false;
    views_.wizardStateChanged(wizardState_);
}

void ChannelManager::TabSheetChartShow() {
    const int d = FindWizardDevice();
    const int s = d < 0 ? -1 : FindWizardSlot();
    if (d < 0 || s < 0) {
        for (ObserverItem& item : chartPageItems_) item.checked = false;
        return;
    }
    const DeviceStr_& slot = threads_[size_t(d)]->Slot(s);
    wizard_.channelColour = slot.channelColour;
    wizard_.backgroundColour = slot.backgroundColour;
    wizard_.gridColour = slot.gridColour;
    wizard_.axisColour = slot.axisColour;
    for (ObserverItem& item : chartPageItems_) {
        item.checked = false;
        // The lookup starts from the item's channel and searches its observers for the wizard's
        // window, so a mark means "drawn here", not the reverse.
        if (const auto* list =
                charts_.observers().find(item.channel.deviceIndex, item.channel.slotIndex))
            for (const TSeriesInfo& e : *list)
                if (e.deviceIndex == d && e.slotIndex == s) item.checked = true;
    }
}

std::string ChannelManager::channelFile(const std::string& name) const {
    return channelFilePath(paths_.channelFolder, name);
}

LogEnvironment ChannelManager::logEnvironment() {
    LogEnvironment env{clock_, options_.locale};
    env.budget = &pendingBudget_;
    // The lambda captures this manager, so the environment must not outlive it.
    env.report = [this](const std::string& text) {
        panel_.set(text);
        deliveries_.setMessage(text);
    };
    return env;
}

void ChannelManager::report(const std::string& text) {
    views_.messageShown(text);
}

void ChannelManager::pause(uint32_t ms) {
    if (options_.showSplash) clock_.sleepMs(ms);  // only to let a shown splash be seen
}

bool ChannelManager::writeConfList(const std::string& key, const std::vector<std::string>& items) {
    std::error_code ec;
    // The error is not looked at; the result comes from the write alone.
    std::filesystem::create_directories(paths_.programFolder, ec);
    return WriteListValue(paths_.confFile, key, items);
}

bool ChannelManager::StoreMergeGap(int d, int gap) {
    threads_[size_t(d)]->SetMergeGap(gap);
    std::error_code ec;
    std::filesystem::create_directories(paths_.programFolder, ec);
    // Stores the gap read back from the thread rather than the argument, so the file holds what
    // the thread took.
    return WriteMergeGap(paths_.confFile, deviceKey(d), threads_[size_t(d)]->GetMergeGap());
}

void ChannelManager::writeStartedDevices() {
    writeConfList("DEVICES", started_);
}

void ChannelManager::addStartedDevice(const std::string& key) {
    for (const auto& k : started_)
        if (equalsIgnoreCase(k, key)) return;
    started_.push_back(key);
    writeStartedDevices();
}

void ChannelManager::SaveDevice2FileClick() {
    std::error_code ec;
    // SaveChannelFile makes only one folder level, so the program folder is made first, with its
    // parents.
    std::filesystem::create_directories(paths_.programFolder, ec);
    SaveChannelFile(paths_.channelFolder, wizard_, wizardDeviceKey());
}

bool ChannelManager::OpenChannelFile(const std::string& path) {
    std::string error;
    if (ReadChannelFile(path, wizard_, error, paths_.logFolder) != ChannelFileRead::ok) {
        prompts_.showMessage(error, "Error");
        return false;
    }
    KeyValueFile stored;
    std::string why;
    // Loaded a second time for the raw text: ReadChannelFile has already replaced malformed
    // numbers by defaults, which would hide them from a check of the fields. The fields are
    // checked only when the stored values pass.
    if (stored.load(path)) {
        const StoredValueProblem bad = CheckStoredValues(stored);
        why = bad.ok() ? fieldProblem(path, wizard_) : bad.text();
    }
    if (!why.empty()) prompts_.showMessage(path + ": " + why, "Warning");
    return true;
}

size_t ChannelManager::applyDeliveries() {
    Applier applier(*this);
    const size_t applied = deliveries_.drainTo(applier);
    // Runs even when nothing was queued, since states and reply counts come from the slots, not
    // the queue. The rows it changes are not part of the returned count.
    refreshListStatus();
    return applied;
}

int ChannelManager::refreshListStatus() {
    int changed = 0;
    for (size_t i = 0; i < mainList_.rows().size(); ++i) {
        MainListRow& row = mainList_.row(int(i));
        // A row whose device index is outside the table has no thread to ask and is skipped.
        if (row.device < 0 || row.device >= deviceCount()) continue;
        if (!SetRowStatus(row, ReadChannelStatus(*threads_[size_t(row.device)], row.slot)))
            continue;
        ++changed;
        views_.listStatusSet(int(i), row);
    }
    return changed;
}

}  // namespace tessarin
