/*
 * Counts lines, in 16-byte steps where SSE2 is available, and cuts a text behind its line ends.
 * The pieces are views into the caller's text, which has to outlive them.
 */
#include "charts/text_lines.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessarin {

namespace {

size_t countByte(const char* p, size_t n, char c) {
    size_t count = 0;
#if defined(__SSE2__)
    // Byte counters in 16 lanes, emptied before they can wrap.
    const __m128i wanted = _mm_set1_epi8(c);
    constexpr size_t kBlock = 16 * 255;
    for (; n >= kBlock; n -= kBlock) {
        __m128i lanes = _mm_setzero_si128();
        for (const char* stop = p + kBlock; p < stop; p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // A match compares as 0xFF, which is -1, so subtracting it adds one to its lane.
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, wanted));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_extract_epi16(sums, 4));
    }
#endif
    return count + size_t(std::count(p, p + n, c));
}

}  // namespace

size_t countLines(std::string_view text) {
    if (text.empty()) return 0;
    return countByte(text.data(), text.size(), '\n') + (text.back() != '\n');
}

std::vector<std::string_view> splitAtLines(std::string_view text, size_t pieceBytes) {
    std::vector<std::string_view> pieces;
    pieceBytes = std::max<size_t>(pieceBytes, 1);
    for (size_t at = 0; at < text.size();) {
        size_t cut = text.size();
        if (text.size() - at > pieceBytes) {
            // Starting at the piece's last byte lets a line end there count: "ab\ncd\n" with 3
            // bytes cuts at 3. A longer line is kept whole, so its piece exceeds pieceBytes.
            const size_t nl = text.find('\n', at + pieceBytes - 1);
            if (nl != std::string_view::npos) cut = nl + 1;
        }
        pieces.push_back(text.substr(at, cut - at));
        at = cut;
    }
    return pieces;
}

}  // namespace tessarin
