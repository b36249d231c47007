/*
 * Stores lists as one ";"-terminated value under a key of a key-value file. Reading loads the file
 * and splits the value; writing joins the items and saves the whole file again, with its other
 * lines kept.
 */
#include "config/list_value.h"

#include "config/key_value_file.h"

namespace tessarin {

std::vector<std::string> splitListValue(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    // "A;;B" gives "A" and an empty item; "B" has no ";" after it and is dropped.
    for (size_t end = text.find(';'); end != std::string::npos; end = text.find(';', start)) {
        items.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

std::string joinListValue(const std::vector<std::string>& items, bool keepEmpty) {
    std::string out;
    for (const auto& item : items) {
        if (item.empty() && !keepEmpty) continue;
        out += item;
        out += ';';
    }
    return out;
}

int ReadListValue(const std::string& file, const std::string& key,
                  std::vector<std::string>& items) {
    KeyValueFile kv;
    if (!kv.load(file)) return 1;
    std::string value = kv.get(key);
    if (value.empty()) return 2;
    items = splitListValue(value);
    return 0;
}

bool WriteListValue(const std::string& file, const std::string& key,
                    const std::vector<std::string>& items) {
    KeyValueFile kv;
    if (KeyValueFile::fileExists(file)) {
        // A file that exists but cannot be read is not replaced, so its other keys are not lost.
        if (!kv.load(file)) return false;
        // With no item left the joined text is empty, and set() then removes the key's line.
        kv.set(key, joinListValue(items, false));
    } else {
        kv.parse(key + "=" + joinListValue(items, true));
    }
    return kv.save(file);
}

}  // namespace tessarin
