#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

namespace tessarin {

// Lines of a text, the last one counted even without its line end.
size_t countLines(std::string_view text);

// Cuts text into pieces of about pieceBytes that end at line ends (the last one at the end
// of the text), so that each can be parsed on its own.
std::vector<std::string_view> splitAtLines(std::string_view text, size_t pieceBytes);

}  // namespace tessarin
