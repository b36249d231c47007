#pragma once
#include <string>
#include <string_view>

namespace tessarin {

// Appends head then body to the file at path in one go. createIfMissing: a missing file is
// created, else it must exist. sync: the data reach the disk (fdatasync) before it returns.
// On any failure (open, short write, sync, close) the file is put back as it was (a file this
// call created is removed), so a retry never writes a block twice; `error` then gets errno.
bool AppendWholeToFile(const std::string& path, std::string_view head, std::string_view body,
                       bool createIfMissing, bool sync = false, int* error = nullptr);

// fdatasync of an existing file, fsync of a folder (its entries); false when either fails.
bool SyncFileData(const std::string& path);
bool SyncFolder(const std::string& path);

}  // namespace tessarin
