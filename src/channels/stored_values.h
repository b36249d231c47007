#pragma once
#include <string>

namespace tessarin {

class KeyValueFile;

// A value of a channel file that no channel can run with: its key, the value as stored and
// what the key may hold. Empty when every value can be taken.
struct StoredValueProblem {
    std::string key;
    std::string value;
    std::string allowed;
    bool ok() const { return key.empty(); }
    // "\"Function\" is '7', not 0 to 3 (...)."
    std::string text() const;
};

// The keys of list positions, choices and whole numbers that "Open From File" would take as
// their defaults when they hold no valid value; an absent key keeps its default. The typed
// numbers (read interval, times, slave id, offset, scale) are checked with the wizard's own
// fields.
StoredValueProblem CheckStoredValues(const KeyValueFile& channelFile);

}  // namespace tessarin
