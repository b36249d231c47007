#pragma once
#include <string>

namespace tessarin {

// A device's merged-read setting in the device file: its own line "Merge<device key>=G", G
// the largest gap in registers a merged request may span (0 to 16). No line: merging off, as
// for every device stored before the setting came.
std::string MergeSettingKey(const std::string& deviceKey);

// The stored gap, or kMergeOff when there is no line. A line that holds no gap of 0 to 16 is
// off too, with `problem` saying so (else it is left empty).
int ReadMergeGap(const std::string& confFile, const std::string& deviceKey, std::string& problem);

// Writes the line, or removes it for kMergeOff; false when the file cannot be written.
bool WriteMergeGap(const std::string& confFile, const std::string& deviceKey, int gap);

}  // namespace tessarin
