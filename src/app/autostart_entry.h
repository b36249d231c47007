#pragma once
#include <string>

namespace tessarin {

// "Start at logon" as a desktop autostart entry: the file's presence is the option, its
// Exec= line the executable's full path.
bool autostartEntryExists(const std::string& file);
// Writes the entry (making its folder); false when it could not be written.
bool writeAutostartEntry(const std::string& file, const std::string& executable);
// Removes the entry when it is there; nothing happens otherwise.
void removeAutostartEntry(const std::string& file);

}  // namespace tessarin
