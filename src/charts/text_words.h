#pragma once
// Text eight bytes at a time in a 64-bit word, the first byte in the low bits. Masks below
// flag bytes by their bit 7; only the lowest flagged byte is exact (a borrow or carry may
// flag higher ones), which is all a scan for the first match needs.
#include <bit>
#include <cstdint>
#include <cstring>

namespace tessarin::text_words {

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = kOnes * 0x80;
constexpr uint64_t kZeros = kOnes * '0';

inline uint64_t load8(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

inline uint64_t bytesEqual(uint64_t v, char c) {
    const uint64_t x = v ^ (kOnes * uint8_t(c));
    return (x - kOnes) & ~x & kHighBits;
}

// Digits become 0 to 9 after the xor; anything else is 10 or more, which sets bit 7 once
// 0x76 is added, or has it set already.
inline uint64_t nonDigits(uint64_t v) {
    const uint64_t x = v ^ kZeros;
    return ((x + kOnes * 0x76) | x) & kHighBits;
}

// Bytes before the lowest flagged one: 0 to 8.
inline int bytesBefore(uint64_t mask) {
    return std::countr_zero(mask) >> 3;
}

// The number written by the first n (1 to 8) bytes of v, all of them digits. The bytes
// after them are shifted out, and so is any borrow they cause.
inline uint64_t digitsValue(uint64_t v, int n) {
    v = (v - kZeros) << (8 * (8 - n));
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
         (((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
        32;
    return uint32_t(v);
}

}  // namespace tessarin::text_words
