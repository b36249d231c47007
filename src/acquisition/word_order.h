#pragma once
#include <cstdint>

namespace tessarin {

// Where the bytes of a value that spans registers arrive, A being its most significant byte:
// ABCD high word first, CDAB low word first, BADC and DCBA the same with the two bytes of
// each register swapped. A 64-bit value follows the same rule over its four registers.
enum WordOrder : uint8_t { kWordsABCD = 0, kWordsCDAB = 1, kWordsBADC = 2, kWordsDCBA = 3 };
constexpr int kWordOrderCount = 4;

// The names the channel file stores, by order.
extern const char* const kWordOrderNames[kWordOrderCount];

// The value of `registers` registers as they arrived (the first in the highest bits of
// `wire`), put in the order's place. An order outside the list is read as ABCD.
uint64_t InWordOrder(uint64_t wire, int registers, int order);

}  // namespace tessarin
