#pragma once
#include <string>
#include <vector>

namespace tessarin {

// List values: every item followed by ";", e.g. "A;B;C;". Items cannot hold ";".

// The ";"-terminated items of a list value text; text after the last ";" is dropped.
std::vector<std::string> splitListValue(const std::string& text);
// Every item followed by ";"; empty items are left out unless `keepEmpty`.
std::string joinListValue(const std::vector<std::string>& items, bool keepEmpty);

// 1: the file is missing (or cannot be read); 2: the key's value is empty or absent; items are
// left untouched in both cases. 0: items hold the list. Items of any length are read: a
// length cut would silently drop every later channel or device of the list.
int ReadListValue(const std::string& file, const std::string& key, std::vector<std::string>& items);

// Existing file: the non-empty items become the key's value (none: the key's line goes).
// Missing file: a new file whose only line is key=value with all items, empty ones included.
// False when the file cannot be read or written.
bool WriteListValue(const std::string& file, const std::string& key,
                    const std::vector<std::string>& items);

}  // namespace tessarin
