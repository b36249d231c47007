/*
 * Checks the stored texts of a channel file against a table of ranges and then the word order
 * against its names. The first value that does not fit ends the check and is returned with its key
 * and the values allowed; text() makes the message from these.
 */
#include "channels/stored_values.h"

#include "acquisition/word_order.h"
#include "channels/wizard_fields.h"
#include "config/ascii_case.h"
#include "config/key_value_file.h"
#include "config/whole_number.h"

namespace tessarin {

namespace {

struct WholeKey {
    const char* key;
    int32_t min, max;
    const char* allowed;
    bool (*fits)(int32_t) = nullptr;  // beyond the range
};

bool isIoType(int32_t v) {
    return IsChannelIoType(v);
}

// The range of "IOType" includes 5, which is no I/O type: 5 passes the range and is then refused
// by isIoType. The entries are checked in this order, which decides the problem reported first.
constexpr WholeKey kWholeKeys[] = {
    {"CommType", 0, 1, "0 (serial port) or 1 (Ethernet node)"},
    {"Function", 0, kFunctionPositions - 1, "0 to 3 (a position of the function list)"},
    {"IOType", 0, 8, "0 to 4 or 6 to 8 (an I/O type)", isIoType},
    {"FormatFloat", 0, 6, "0 to 6 (a position of the value format list)"},
    {"NewFileInterval", 0, 999999, "a whole number of minutes from 0 to 999999"},
    {"NewFolderInterval", 0, 9999, "a whole number of hours from 0 to 9999"},
};

// Letter case does not matter, so "cdab" is accepted.
bool isWordOrder(const std::string& text) {
    for (const char* name : kWordOrderNames)
        if (equalsIgnoreCase(text, name)) return true;
    return false;
}

}  // namespace

std::string StoredValueProblem::text() const {
    return "\"" + key + "\" is '" + value + "', not " + allowed + ".";
}

StoredValueProblem CheckStoredValues(const KeyValueFile& kv) {
    for (const WholeKey& k : kWholeKeys) {
        if (!kv.contains(k.key)) continue;
        const std::string text = kv.get(k.key);
        int32_t v = 0;
        // The number is compared only after it was parsed, so an empty text is refused as well.
        if (!parseWholeNumber(text, v) || v < k.min || v > k.max || (k.fits && !k.fits(v)))
            return {k.key, text, k.allowed};
    }
    if (kv.contains("WordOrder") && !isWordOrder(kv.get("WordOrder")))
        return {"WordOrder", kv.get("WordOrder"), "ABCD, CDAB, BADC or DCBA"};
    return {};
}

}  // namespace tessarin
