#pragma once
#include <string>
#include <utility>
#include <vector>

#include "channels/wizard_fields.h"

namespace tessarin {

// The keys "Save To File" writes, in the order it writes them and "Open From File" reads them.
extern const char* const kChannelFileKeys[20];

// Written by "Save To File" after those keys, each only when it is not the default: the scale
// as typed, the word order when it is not "ABCD".
inline constexpr const char* kScaleFactorKey = "ScaleFactor";
inline constexpr const char* kScaleOffsetKey = "ScaleOffset";
inline constexpr const char* kWordOrderKey = "WordOrder";

// channelFolder / (channel name + ".chn"); the name alone decides the file, not the device.
std::string channelFilePath(const std::string& channelFolder, const std::string& channelName);

// Writes the wizard's twenty keys, the scale and the word order into the channel's file,
// keeping every other line (such as "Series" and the zoom keys) in place; keys with an empty
// value lose their line. Writes only when the channel name, group name, device key, response
// time and read interval are all given, or the timeout, slave id, function and offset are.
// Creates the channel folder (one level) and the file when missing. False, silently, when
// nothing was written.
bool SaveChannelFile(const std::string& channelFolder, const WizardFields& fields,
                     const std::string& deviceKey);

enum class ChannelFileRead {
    ok,
    unreadable,       // the file could not be read (or is no regular file)
    damaged,          // empty, no keys, or a colour key missing
    conversionError,  // a colour key neither a colour name nor a number
};

// Fills `fields` from a channel file in key order, with the defaults for absent or malformed
// numbers. On any failure `fields` stay exactly as they were and `error` says why (naming
// the missing key, or the key and value that could not be converted), so a half-read channel
// is never started. A "Directory" that does not exist is created with its parents; if that
// fails the old directory stays. An absent or empty "Directory" means `defaultDirectory`.
ChannelFileRead ReadChannelFile(const std::string& path, WizardFields& fields, std::string& error,
                                const std::string& defaultDirectory = {});

// The first key that a channel needs to start and whose field is empty (the file lacks it),
// or null.
const char* MissingStartKey(const WizardFields& fields);

// One key of a channel file; empty when the file or the key is missing.
std::string readChannelKey(const std::string& path, const std::string& key);
// Sets keys in one read and write of the file (created when missing); an empty value removes
// the key's line. False when the file cannot be read or written.
bool writeChannelKeys(const std::string& path,
                      const std::vector<std::pair<std::string, std::string>>& keys);

}  // namespace tessarin
