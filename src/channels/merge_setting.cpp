/*
 * Keeps one gap per device in the device file. Reading turns a missing or unusable line into
 * kMergeOff, and writing turns a gap out of range into no line at all. Both build the key with
 * MergeSettingKey, so they find the same line.
 */
#include "channels/merge_setting.h"

#include <cstdint>

#include "acquisition/merge_groups.h"
#include "config/key_value_file.h"
#include "config/whole_number.h"

namespace tessarin {

std::string MergeSettingKey(const std::string& deviceKey) {
    return "Merge" + deviceKey;
}

int ReadMergeGap(const std::string& confFile, const std::string& deviceKey, std::string& problem) {
    problem.clear();
    KeyValueFile conf;
    const std::string key = MergeSettingKey(deviceKey);
    if (!conf.load(confFile) || !conf.contains(key)) return kMergeOff;
    const std::string text = conf.get(key);
    int32_t gap = 0;
    if (parseWholeNumber(text, gap) && gap >= 0 && gap <= kMaxMergeGap) return gap;
    problem = "Device " + deviceKey + ": \"" + key + "=" + text +
              "\" in the device file is no gap of 0 to " + std::to_string(kMaxMergeGap) +
              " registers; the device reads each channel with a request of its own.";
    return kMergeOff;
}

bool WriteMergeGap(const std::string& confFile, const std::string& deviceKey, int gap) {
    KeyValueFile conf;
    // A file that exists but does not load is left alone: saving the empty `conf` over it would
    // lose its other settings. A file that does not exist yet is created.
    if (!conf.load(confFile) && KeyValueFile::fileExists(confFile)) return false;
    const std::string key = MergeSettingKey(deviceKey);
    if (gap < 0 || gap > kMaxMergeGap) {
        if (!conf.contains(key)) return true;
        conf.remove(key);
    } else {
        conf.set(key, std::to_string(gap));
    }
    return conf.save(confFile);
}

}  // namespace tessarin
