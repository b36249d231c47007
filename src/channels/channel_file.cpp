/*
 * Moves the wizard's fields to and from a channel's key-value file. Saving loads any existing file
 * first, sets its own keys in it and saves the whole, which is how foreign lines survive; reading
 * fills a copy of the fields and hands it over only at the end. Both directions share one key for
 * two fields: "ComPort" holds the node when the communication type is 1. The helpers for single
 * keys follow the same load, change and save path, and the start check reads only the fields.
 */
#include "channels/channel_file.h"

#include <filesystem>
#include <string>

#include "acquisition/word_order.h"
#include "config/ascii_case.h"
#include "config/colour_text.h"
#include "config/key_value_file.h"
#include "config/whole_number.h"

namespace tessarin {

// Paired by index with the values array in SaveChannelFile: a key added or moved here alone would
// put every later value under the wrong name. ReadChannelFile spells the names out itself, so a
// renamed key has to change there too.
const char* const kChannelFileKeys[20] = {
    "ChannelName", "GroupName",   "ReadInterval",    "ResponseTime",      "TimeOut",
    "CommType",    "ComPort",     "SlaveId",         "Function",          "Offset",
    "IOType",      "Directory",   "PointColor",      "BackgroundColor",   "GridColor",
    "AxisColor",   "FormatFloat", "NewFileInterval", "NewFolderInterval", "TitleName",
};

namespace {

bool shouldWrite(const WizardFields& f, const std::string& deviceKey) {
    const bool channelPage = !f.channelName.empty() && !f.groupName.empty() && !deviceKey.empty() &&
                             !f.responseTime.empty() && !f.readInterval.empty();
    const bool functionChosen = IsFunctionPosition(f.function);
    const bool modbusPage =
        !f.timeOut.empty() && !f.slaveId.empty() && functionChosen && !f.offset.empty();
    return channelPage || modbusPage;
}

// The folder is tested again after the attempt because create_directory also returns false when
// the folder already exists, for instance made by another process in between. The error_code
// overloads keep a failure from throwing.
bool ensureFolder(const std::string& folder) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return true;
    std::filesystem::create_directory(folder, ec);  // one level: the parent must exist
    return std::filesystem::is_directory(folder, ec);
}

bool ensureFolderWithParents(const std::string& folder) {
    if (folder.empty()) return false;
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return true;
    std::filesystem::create_directories(folder, ec);
    return std::filesystem::is_directory(folder, ec);
}

// The default order has no line, so channels that keep it write the files they always did.
std::string wordOrderText(int order) {
    // Empty text makes kv.set drop the line. The range test also keeps the -1 that wordOrderFrom
    // gives for an unknown name from indexing the table.
    return order > 0 && order < kWordOrderCount ? kWordOrderNames[order] : "";
}

// Absent: the high word first, as values were always read. Unknown: no order, which the
// start refuses rather than decoding with a guess.
int wordOrderFrom(const std::string& text) {
    if (text.empty()) return kWordsABCD;
    for (int i = 0; i < kWordOrderCount; ++i)
        if (equalsIgnoreCase(text, kWordOrderNames[i])) return i;
    return -1;
}

// Loads the file, or starts empty when it does not exist yet.
bool loadOrEmpty(const std::string& path, KeyValueFile& kv) {
    // A file that exists but cannot be loaded gives false, so the callers stop instead of
    // replacing its contents with just their own keys.
    return !KeyValueFile::fileExists(path) || kv.load(path);
}

}  // namespace

std::string channelFilePath(const std::string& channelFolder, const std::string& channelName) {
    return (std::filesystem::path(channelFolder) / (channelName + ".chn")).string();
}

bool SaveChannelFile(const std::string& channelFolder, const WizardFields& f,
                     const std::string& deviceKey) {
    // Tested before anything touches the disk, so a refused save creates neither folder nor file.
    if (!shouldWrite(f, deviceKey)) return false;
    if (!ensureFolder(channelFolder)) return false;
    const std::string path = channelFilePath(channelFolder, f.channelName);
    KeyValueFile kv;
    if (!loadOrEmpty(path, kv)) return false;

    // Same order as kChannelFileKeys.
    const std::string values[20] = {
        f.channelName,
        f.groupName,
        f.readInterval,
        f.responseTime,
        f.timeOut,
        std::to_string(f.commType),
        f.commType == 1 ? f.node : f.comPort,
        f.slaveId,
        std::to_string(f.function),
        f.offset,
        std::to_string(f.ioType),
        f.directory,
        colourToText(f.channelColour),
        colourToText(f.backgroundColour),
        colourToText(f.gridColour),
        colourToText(f.axisColour),
        std::to_string(f.valueFormat),
        f.newFileInterval,
        f.newFolderInterval,
        f.title,
    };
    // At i = 6 the key is "ComPort" and the value is the node for type 1, else the port. A field
    // left empty removes its line here, even one an earlier save wrote.
    for (int i = 0; i < 20; ++i) kv.set(kChannelFileKeys[i], values[i]);
    kv.set(kScaleFactorKey, f.scaleFactor);
    kv.set(kScaleOffsetKey, f.scaleOffset);
    kv.set(kWordOrderKey, wordOrderText(f.wordOrder));
    return kv.save(path);
}

ChannelFileRead ReadChannelFile(const std::string& path, WizardFields& fields, std::string& error,
                                const std::string& defaultDirectory) {
    KeyValueFile kv;
    std::string why;
    if (!kv.load(path, &why)) {
        error = "Cannot open file \"" + path + "\": " + why + ".";
        return ChannelFileRead::unreadable;
    }
    if (kv.lines().empty()) {
        error = "the file is empty.";
        return ChannelFileRead::damaged;
    }
    if (!kv.holdsKeys()) {
        error = "the file is damaged: it holds no keys.";
        return ChannelFileRead::damaged;
    }

    // Built in a copy and taken over only when every key could be read.
    WizardFields f = fields;
    f.channelName = kv.get("ChannelName");
    f.groupName = kv.get("GroupName");
    f.readInterval = kv.get("ReadInterval");
    f.responseTime = kv.get("ResponseTime");
    f.timeOut = kv.get("TimeOut");
    f.commType = wholeNumberOr(kv.get("CommType"), 0);
    // The type must be read before this key, as it decides which field takes the text. With
    // CommType 1 the text goes to node and comPort keeps the caller's value; with a type other
    // than 0 or 1 both stay as they were.
    if (f.commType == 0) f.comPort = kv.get("ComPort");
    if (f.commType == 1) f.node = kv.get("ComPort");
    f.slaveId = kv.get("SlaveId");
    f.function = wholeNumberOr(kv.get("Function"), 0);
    f.offset = kv.get("Offset");
    f.ioType = wholeNumberOr(kv.get("IOType"), 0);
    // As typed, like the other numbers of the wizard: the start checks them.
    f.scaleFactor = kv.get(kScaleFactorKey);
    f.scaleOffset = kv.get(kScaleOffsetKey);
    f.wordOrder = wordOrderFrom(kv.get(kWordOrderKey));
    const std::string directory = kv.get("Directory");

    // The pointers lead into the copy f, so colours converted before a later one fails never reach
    // the caller's fields.
    const std::pair<const char*, uint32_t*> colours[] = {
        {"PointColor", &f.channelColour},
        {"BackgroundColor", &f.backgroundColour},
        {"GridColor", &f.gridColour},
        {"AxisColor", &f.axisColour},
    };
    for (const auto& [key, colour] : colours) {
        const std::string text = kv.get(key);
        // Presence is asked of the file, not judged by empty text, so a missing key counts as
        // damage while a present but unreadable value is a conversion error.
        if (!kv.contains(key)) {
            error = "the required key \"" + std::string(key) + "\" is missing" +
                    (kv.holdsBinary() ? "; the file is damaged." : ".");
            return ChannelFileRead::damaged;
        }
        if (!colourFromText(text, *colour)) {
            error = "'" + text + "' is not a valid colour value for \"" + std::string(key) + "\"";
            return ChannelFileRead::conversionError;
        }
    }

    f.valueFormat = wholeNumberOr(kv.get("FormatFloat"), 0);
    // The trip through a number turns absent or malformed text into the default: without a
    // NewFileInterval line the field becomes "60".
    f.newFileInterval = std::to_string(wholeNumberOr(kv.get("NewFileInterval"), 60));
    f.newFolderInterval = std::to_string(wholeNumberOr(kv.get("NewFolderInterval"), 24));
    f.title = kv.get("TitleName");

    // Only a file that is taken creates its log folder.
    const std::string& wanted = directory.empty() ? defaultDirectory : directory;
    // A folder that cannot be made does not fail the read. When both the key and the default are
    // empty the helper refuses at once, and the directory already in the fields stays.
    if (ensureFolderWithParents(wanted)) f.directory = wanted;

    fields = f;
    error.clear();
    return ChannelFileRead::ok;
}

std::string readChannelKey(const std::string& path, const std::string& key) {
    KeyValueFile kv;
    return kv.load(path) ? kv.get(key) : std::string();
}

bool writeChannelKeys(const std::string& path,
                      const std::vector<std::pair<std::string, std::string>>& keys) {
    KeyValueFile kv;
    if (!loadOrEmpty(path, kv)) return false;
    for (const auto& [key, value] : keys) kv.set(key, value);
    return kv.save(path);
}

// The table order decides which key is reported when several fields are empty: without a name and
// an offset the answer is "ChannelName". An empty node is reported as "ComPort", the key it is
// stored under.
const char* MissingStartKey(const WizardFields& f) {
    const std::pair<const std::string*, const char*> required[] = {
        {&f.channelName, "ChannelName"},
        {&f.readInterval, "ReadInterval"},
        {&f.responseTime, "ResponseTime"},
        {&f.timeOut, "TimeOut"},
        {f.commType == 1 ? &f.node : &f.comPort, "ComPort"},
        {&f.offset, "Offset"},
    };
    for (const auto& [text, key] : required)
        if (text->empty()) return key;
    return nullptr;
}

}  // namespace tessarin
