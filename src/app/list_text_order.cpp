/*
 * Orders two strings by byte value, with ASCII letters equal in either case.
 */
#include "app/list_text_order.h"

#include <algorithm>

namespace tessarin {

namespace {
unsigned char folded(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}
}  // namespace

int compareListTexts(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Unsigned bytes put non-ASCII text after ASCII, and 'b' against 'A' gives 66 - 65 = 1.
        const int d = int(folded(a[i])) - int(folded(b[i]));
        if (d != 0) return d;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace tessarin
