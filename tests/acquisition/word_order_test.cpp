/*
 * Checks that InWordOrder rearranges two or four registers into each of the four orders.
 */
#include "acquisition/word_order.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

TEST(WordOrder, PutsTheRegistersInTheirPlaces) {
    struct Case {
        int registers;
        int order;
        uint64_t value;
    } cases[] = {
        {2, kWordsABCD, 0x01234567},         {2, kWordsCDAB, 0x45670123},
        {2, kWordsBADC, 0x23016745},         {2, kWordsDCBA, 0x67452301},
        {4, kWordsABCD, 0x0123456789ABCDEF}, {4, kWordsCDAB, 0xCDEF89AB45670123},
        {4, kWordsBADC, 0x23016745AB89EFCD}, {4, kWordsDCBA, 0xEFCDAB8967452301},
        {4, 9, 0x0123456789ABCDEF},  // no such order: as the registers came
    };
    for (const auto& c : cases) {
        // Every byte differs, so a misplaced one shows: from 0123 4567, CDAB swaps the registers
        // to 4567 0123, and BADC swaps the bytes within each to 2301 6745.
        const uint64_t wire = c.registers == 2 ? 0x01234567 : 0x0123456789ABCDEF;
        EXPECT_EQ(InWordOrder(wire, c.registers, c.order), c.value)
            << c.registers << " registers, order " << c.order;
    }
}

}  // namespace
}  // namespace tessarin
