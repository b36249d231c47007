#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tessarin {

// A whole file in one uninitialised block; a buffer read into again keeps its block when
// the file fits.
struct FileBuffer {
    std::unique_ptr<char[]> data;
    size_t size = 0;
    size_t capacity = 0;
    std::string_view view() const { return {data.get(), size}; }
};

// What the reload needs of the file system. readFile is called from several threads at
// once; the existence tests only from the calling thread.
class DataLogFiles {
public:
    virtual ~DataLogFiles() = default;
    virtual bool folderExists(const std::string& path) = 0;
    virtual bool fileExists(const std::string& path) = 0;
    // False when the file cannot be read; out then holds nothing (size 0).
    virtual bool readFile(const std::string& path, FileBuffer& out) = 0;
};

class DiskDataLogFiles final : public DataLogFiles {
public:
    bool folderExists(const std::string& path) override;
    bool fileExists(const std::string& path) override;
    bool readFile(const std::string& path, FileBuffer& out) override;
};

}  // namespace tessarin
