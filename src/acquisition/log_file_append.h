#pragma once
#include <string>
#include <string_view>

namespace tessarin {

// Appends head then body to the file at path in one go. createIfMissing: a missing file is
// created, else it must exist. On any failure (open, short write, close) the file is put back
// as it was (a file this call created is removed), so a retry never writes a block twice.
bool AppendWholeToFile(const std::string& path, std::string_view head, std::string_view body,
                       bool createIfMissing);

}  // namespace tessarin
