/*
 * Rebuilds a value register by register. For 0x11223344 in two registers, CDAB gives 0x33441122,
 * BADC 0x22114433 and DCBA 0x44332211.
 */
#include "acquisition/word_order.h"

namespace tessarin {

const char* const kWordOrderNames[kWordOrderCount] = {"ABCD", "CDAB", "BADC", "DCBA"};

uint64_t InWordOrder(uint64_t wire, int registers, int order) {
    const bool swapBytes = order == kWordsBADC || order == kWordsDCBA;
    const bool lowWordFirst = order == kWordsCDAB || order == kWordsDCBA;
    uint64_t value = 0;
    for (int i = 0; i < registers; ++i) {
        auto word = uint16_t(wire >> (16 * (registers - 1 - i)));
        if (swapBytes) word = uint16_t(word << 8 | word >> 8);
        // The first register goes to the lowest 16 bits when the low word leads.
        const int place = lowWordFirst ? i : registers - 1 - i;
        value |= uint64_t(word) << (16 * place);
    }
    return value;
}

}  // namespace tessarin
