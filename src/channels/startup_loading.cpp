/*
 * Starts the stored devices and channels and stops them again. FormCreate creates each listed
 * device, applies its settings and passes each channel file through startupChannelProblem before
 * AddChannelClick starts it from wizard_. Then reloadStoredData restores charts and log counters,
 * and only after that do the slots turn active and the ports open. StopAllChannels ends the
 * polling before it writes the remaining records. devices_, threads_ and channelLists_ share the
 * device index, and a position in a device's channel list is also the slot number in its thread.
 */
#include <cctype>
#include <climits>
#include <filesystem>

#include "acquisition/node_address.h"
#include "acquisition/port_list.h"
#include "acquisition/serial_port.h"
#include "channels/channel_file.h"
#include "channels/channel_manager.h"
#include "channels/merge_setting.h"
#include "channels/series_list_files.h"
#include "channels/stored_values.h"
#include "channels/wizard_reading.h"
#include "charts/stored_data_reload.h"
#include "config/ascii_case.h"
#include "config/key_value_file.h"
#include "config/list_value.h"
#include "config/whole_number.h"

namespace tessarin {

namespace {
// "ddd.ddd.ddd.ddd:ppppp" with numbers in range: the form of a node's device key.
bool isNodeKey(const std::string& key) {
    static constexpr char kForm[] = "ddd.ddd.ddd.ddd:ddddd";
    if (key.size() != sizeof kForm - 1) return false;
    for (size_t i = 0; i < key.size(); ++i)
        if (kForm[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(key[i]))
                            : key[i] != kForm[i])
            return false;
    NodeAddress a;
    // The form alone would let 999 pass as an address number, so the parsed numbers are checked
    // for their range too.
    return parseNodeAddress(key, a) && IsNodeAddressInRange(a);
}

// One item of a "Set" record (counted from 1, as the record's readers count) and what it may
// hold.
struct SetItem {
    size_t item;
    const char* what;
    int32_t min, max;
    // Completes the message "item N (the ...) is '...', not ...", so it is worded to follow "not".
    const char* allowed;
    bool (*fits)(int32_t) = nullptr;  // beyond the range
};

bool isBaudRate(int32_t baud) {
    // The cast never sees a negative number, because readSetItems tests the range, which starts at
    // 1, before it calls this.
    return IsSerialBaudRate(uint32_t(baud));
}

// The item numbers must run from 2 without a gap, because readSetItems sizes its output by the
// number of rules. Item 1, the kind of device, is read by applyDeviceSettings itself.
constexpr SetItem kSerialItems[] = {
    {2, "baud rate", 1, INT32_MAX, "a speed a serial port can be set to, such as 9600", isBaudRate},
    {3, "data bits", 5, 8, "5 to 8"},
    {4, "parity", 0, 4, "0 none, 1 odd, 2 even, 3 mark or 4 space"},
    {5, "stop bits", 0, 2, "0 one, 1 one and a half or 2 two"},
    {6, "protocol", kProtocolRtu, kProtocolAscii, "0 Modbus RTU or 1 Modbus ASCII"},
};
constexpr SetItem kNodeItems[] = {
    {2, "protocol", kProtocolRtu, kProtocolModbusTcp,
     "0 Modbus RTU, 1 Modbus ASCII or 2 Modbus TCP"},
};

// Reads the record's items into `out` (by item number); why not, or empty.
template <size_t N>
std::string readSetItems(const std::vector<std::string>& items, const SetItem (&rules)[N],
                         std::vector<int32_t>& out) {
    // The last item number is N + 1, so N + 2 places are needed: the five serial rules give 7
    // places, with the protocol in out[6]. Places 0 and 1 stay unused.
    out.assign(N + 2, 0);
    for (const SetItem& r : rules) {
        const std::string text = r.item <= items.size() ? items[r.item - 1] : std::string();
        int32_t& v = out[r.item];
        if (r.item > items.size())
            return "item " + std::to_string(r.item) + " (the " + r.what + ") is missing";
        // The order of the tests matters: `v` is compared only after it was parsed, and `fits` is
        // asked only about a number in range. A refused number may stay in `out`, so callers use
        // `out` only when the result is empty.
        if (!parseWholeNumber(text, v) || v < r.min || v > r.max || (r.fits && !r.fits(v)))
            return "item " + std::to_string(r.item) + " (the " + r.what + ") is '" + text +
                   "', not " + r.allowed;
    }
    return {};
}
}  // namespace

void ChannelManager::FormCreate() {
    // Stays false while the channels are added and turns true at the end, even when the device
    // list could not be read.
    loaded_ = false;
    portList_ = options_.listPorts();
    if (portList_.empty()) portList_ = fallbackPortNames();
    views_.portListFilled(portList_);

    std::vector<std::string> keys;
    const int listed = ReadListValue(paths_.confFile, "DEVICES", keys);
    if (listed != 0) reportUnreadableConf();
    if (listed == 0) {
        views_.splashCreated(options_.showSplash);
        views_.splashProgress(1, 0, int(keys.size()) + 1, 0);
        for (size_t i = 0; i < keys.size(); ++i) {
            const std::string& key = keys[i];
            if (int(devices_.size()) >= kMaxRegularDevices) {
                report("Device " + key + " not loaded: the program serves at most 253 devices.");
                continue;
            }
            // Compared with the devices created so far, so the first listing wins. Going on with
            // the loop instead of leaving it keeps the devices after the repeat.
            if (findDevice(key) >= 0) {
                report("Device " + key + " is listed twice in \"DEVICES\"; the repeat is skipped.");
                continue;
            }
            const int d = createDevice(key);
            std::string problem;
            if (!applyDeviceSettings(d, key, problem)) report(problem);
            // ReadMergeGap empties `problem` first, so the report below can only be about the
            // merge line and does not repeat the settings problem.
            threads_[size_t(d)]->SetMergeGap(ReadMergeGap(paths_.confFile, key, problem));
            if (!problem.empty()) report(problem);

            std::vector<std::string> names;
            // A device without a readable channel list stays created, just without channels.
            if (ReadListValue(paths_.confFile, key, names) != 0) continue;
            views_.splashProgress(1, 0, int(keys.size()) + 1, int(i));
            int progress = 0;
            views_.splashProgress(2, 0, 2 * int(names.size()), progress);
            for (const std::string& name : names) {
                // Each channel counts two steps, one before and one after its work: three names
                // make a total of 6.
                views_.splashProgress(2, 0, 2 * int(names.size()), ++progress);
                const std::string file = channelFile(name);
                if (KeyValueFile::fileExists(file)) {
                    // The file is read into a copy, so a refused channel leaves wizard_ as it was.
                    // Only accepted fields are stored there, just before AddChannelClick.
                    WizardFields fields = wizard_;
                    // Nothing falls back to another channel's log folder.
                    fields.directory = paths_.logFolder;
                    const std::string problem = startupChannelProblem(key, name, file, fields);
                    if (!problem.empty()) {
                        report(problem);
                    } else {
                        wizard_ = fields;
                        AddChannelClick(false);
                    }
                } else {
                    // A channel without its file leaves the device's stored list.
                    std::vector<std::string> stored;
                    // Read again instead of taken from `names`: an earlier turn of this loop may
                    // have removed another name already, and writing `names` back would restore
                    // it.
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
            // Only slots that a channel filled: an empty slot would poll slave 0, function 0.
            for (size_t s = 0; s < list.size(); ++s)
                if (!list[s].empty() && t.Slot(int(s)).channelName == list[s])
                    t.Slot(int(s)).active.store(true, std::memory_order_release);
            // Opened for each device, also for one without an active slot.
            t.OpenPort();
            views_.treeExpanded();
        }
        views_.splashClosed();
    }
    loaded_ = true;
}

// Runs the checks from the readable file to the single fields and returns the first refusal, or an
// empty text when the channel can start. `fields` is filled on the way, so it is of use only when
// the result is empty.
std::string ChannelManager::startupChannelProblem(const std::string& device,
                                                  const std::string& listed,
                                                  const std::string& file, WizardFields& fields) {
    const std::string skipped = "Channel file " + file + " skipped: ";
    std::string error;
    if (ReadChannelFile(file, fields, error, paths_.logFolder) != ChannelFileRead::ok)
        return skipped + error;
    // Loaded a second time for the texts as stored: in `fields` an invalid choice or number may
    // already have become its default, and CheckStoredValues could no longer see it.
    KeyValueFile stored;
    if (!stored.load(file)) return skipped + "it could not be read again.";
    if (const StoredValueProblem bad = CheckStoredValues(stored); !bad.ok())
        return skipped + bad.text();
    const std::string& name = fields.channelName;
    // A file may hold another name than the list as long as no file of that name exists. If the
    // list says "Pump", its file says "Tank" and Tank has a file too, both channels would claim
    // Tank's file. A difference in letter case alone is accepted.
    if (!name.empty() && !equalsIgnoreCase(name, listed) &&
        KeyValueFile::fileExists(channelFile(name)))
        return skipped + "its \"ChannelName\" " + name + " is the channel of " + channelFile(name) +
               ".";
    // Only whether the name is taken matters here; the position found in `d` and `s` is not used.
    if (int d = 0, s = 0; findNameConflict(name, {}, d, s))
        return "Channel " + name + " is listed twice; the repeat (" + file + " under " + device +
               ") is skipped.";
    if (const char* key = MissingStartKey(fields))
        return skipped + "the required key \"" + key + "\" is missing.";
    // Built from the file's own transport, port and node. It is empty when they name no device,
    // which does not match the listed device either; the message then quotes the stored "ComPort"
    // text.
    const std::string fileDevice = MakeDeviceKey(fields.commType, fields.comPort, fields.node);
    // Registered under the file's device it would poll there, under a name the device file
    // keeps for another device.
    if (!equalsIgnoreCase(fileDevice, device))
        return skipped + "its \"ComPort\" names the device " +
               (fileDevice.empty() ? "'" + stored.get("ComPort") + "'" : fileDevice) +
               ", but the device file lists the channel under " + device + ".";
    if (const std::string why = fieldProblem(file, fields); !why.empty()) return skipped + why;
    return {};
}

// Runs the wizard's check on the fields and puts the key and its value before the message, as in
// "SlaveId" is '300'. The value is read from the file again, so the message shows what the file
// holds.
std::string ChannelManager::fieldProblem(const std::string& file, const WizardFields& fields) {
    const WizardCheck check =
        CheckWizardFields(fields, MakeDeviceKey(fields.commType, fields.comPort, fields.node),
                          options_.locale.decimalSeparator, false);
    if (check.ok()) return {};
    // A name refusal quotes the name itself, or the name is too long to repeat.
    const bool bare = check.key.empty() || check.key == "ChannelName" || check.key == "GroupName";
    return (bare ? "" : "\"" + check.key + "\" is '" + readChannelKey(file, check.key) + "': ") +
           check.message;
}

void ChannelManager::reportUnreadableConf() {
    std::error_code ec;
    // symlink_status does not follow a link, so a link to a missing target still counts as present
    // and gets a report. When nothing is there at all, nothing is reported.
    if (!std::filesystem::exists(std::filesystem::symlink_status(paths_.confFile, ec))) return;
    KeyValueFile conf;
    std::string why;
    // A file that loads and holds no binary data is not reported: it just has no "DEVICES" list to
    // read.
    if (!conf.load(paths_.confFile, &why))
        report("The device file " + paths_.confFile + " could not be read: " + why +
               ". No device or channel is loaded.");
    else if (conf.holdsBinary())
        report("The device file " + paths_.confFile +
               " could not be read: it is damaged (it holds binary data). No device or channel "
               "is loaded.");
}

// Item 1 of the record selects the kind of device and with it the rules for the other items. After
// a false result the device is still usable: a key in the node form has become a node with Modbus
// RTU, and another key keeps its default settings. `problem` then says why.
bool ChannelManager::applyDeviceSettings(int d, const std::string& key, std::string& problem) {
    std::vector<std::string> items;
    const bool nodeKey = isNodeKey(key);
    const std::string record = "\"Set" + key + "\" record";
    const int read = ReadListValue(paths_.confFile, "Set" + key, items);
    TSeriThread& t = *threads_[size_t(d)];
    std::vector<int32_t> v;
    // A key in the node form names a node, whatever its record says.
    const auto asNode = [&](const std::string& why) {
        NodeAddress address;
        parseNodeAddress(key, address);
        makeNode(t, address, kProtocolRtu);
        problem = "Device " + key + ": its " + why + "; its key is an Ethernet node address, " +
                  "so it is used as a node with Modbus RTU.";
        return false;
    };
    // A device that is not in the node form needs no record, so its absence is no problem. For a
    // node it is reported, because the protocol had to be assumed.
    if (read != 0) return nodeKey ? asNode(record + " is missing") : true;
    // Nothing of a record that cannot work is taken: a wrong protocol or speed would poll
    // without a single answer and say nothing.
    const auto bad = [&](const std::string& why) {
        if (nodeKey) return asNode(record + " is not valid: " + why);
        problem = "Settings \"Set" + key + "\" of the device file are not valid: " + why + "; " +
                  key + " keeps its default settings (9600 baud, 8 data bits, no parity, one " +
                  "stop bit, Modbus RTU).";
        return false;
    };
    if (items.empty()) return bad("it holds no item");
    // Tested before the other items are read, so a record can't turn a key in the node form into a
    // serial port.
    if (items[0] != "1" && nodeKey) return asNode(record + " describes a serial port");
    if (items[0] == "0") {
        // All items are checked before the first setter runs, so the record is taken as a whole or
        // not at all. The items 0, 9600, 8, 0, 0, 0 give v[2] = 9600 and v[3] = 8.
        if (const std::string why = readSetItems(items, kSerialItems, v); !why.empty())
            return bad(why);
        t.SetTransport(kTransportSerial);
        t.SetBaudRate(uint32_t(v[2]));
        t.SetByteSize(v[3]);
        t.SetParity(v[4]);
        t.SetStopBits(v[5]);
        t.SetProtocol(v[6]);
    } else if (items[0] == "1") {
        NodeAddress address;
        if (!parseNodeAddress(key, address) || !IsNodeAddressInRange(address))
            return bad("item 1 is '1' (an Ethernet node), but " + key +
                       " is no node address: four numbers 0 to 255 and a port number 1 to "
                       "65535, such as 192.168.001.010:00502");
        if (const std::string why = readSetItems(items, kNodeItems, v); !why.empty())
            return bad(why);
        makeNode(t, address, v[2]);
    } else {
        return bad("item 1 (the kind of device) is '" + items[0] +
                   "', not 0 serial port or 1 Ethernet node");
    }
    return true;
}

// Collects the filled slots, has ReloadStoredData bring their stored data into the charts and
// writes the results back into the slots. results[k] belongs to channels[k], so `channels` must
// not be reordered in between.
void ChannelManager::reloadStoredData() {
    ChannelSeriesFiles seriesFiles(paths_.channelFolder);
    std::vector<ReloadChannel> channels;
    for (size_t d = 0; d < devices_.size(); ++d)
        for (size_t s = 0; s < channelLists_[d].size(); ++s) {
            // An empty name marks a free slot. It is skipped without closing the gap, so `s` stays
            // the slot number of the channels after it.
            if (channelLists_[d][s].empty()) continue;
            const DeviceStr_& slot = threads_[d]->Slot(int(s));
            channels.push_back(ReloadChannel{slot.channelName, int(d), int(s), slot.logDirectory,
                                             slot.channelColour,
                                             seriesFiles.readSeries(slot.channelName)});
        }
    // Lets the reload find a channel by name among the started ones; a name that is not started
    // gives no address.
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
        // The log writers go on from these values, which is why they are needed even when the
        // chart points are dropped below.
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

// Handles one device after the other: ask its slots to stop, close the port, then write what is
// left from this thread. Later devices go on polling meanwhile. The result lists the channels
// whose records could not be written even then.
std::vector<UnwrittenRecords> ChannelManager::StopAllChannels() {
    const LogEnvironment env = logEnvironment();
    std::vector<UnwrittenRecords> unwritten;
    for (size_t d = 0; d < devices_.size(); ++d) {
        TSeriThread& t = *threads_[d];
        const auto& list = channelLists_[d];
        if (t.IsPortOpen()) {
            for (size_t s = 0; s < list.size(); ++s) {
                if (list[s].empty()) continue;
                DeviceStr_& slot = t.Slot(int(s));
                // Set before the release store to `active`, so a thread that sees the slot
                // inactive also sees the request to flush.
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
            // Set here as well, because a device whose port was already closed has skipped the
            // block above.
            slot.flushNow.store(true);
            WriteDataLog(slot, t.RecordNumber(int(s)), 0, "0", env);
            // Counted after the write, so any number but 0 is what the write could not store.
            if (const uint64_t n = UnwrittenRecordCount(slot)) {
                unwritten.push_back({slot.channelName, n});
                env.report(slot.channelName + " : " + std::to_string(n) +
                           " RECORDS COULD NOT BE WRITTEN TO THE DATA LOG");
            }
        }
    }
    return unwritten;
}

// Empties the "Series" list in the channel files and removes the "DEVICES" line. The channel files
// themselves and the other lines of the device file stay.
void ChannelManager::ClearStartupConfiguration() {
    // With no device loaded nothing is changed, so a device file that could not be read at the
    // start keeps its list.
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
