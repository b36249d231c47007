#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tessarin {

// A whole file in memory: a read-only mapping of it, or a block of its own that is kept
// for the next file when that fits.
class FileBuffer {
public:
    FileBuffer() = default;
    FileBuffer(FileBuffer&& other) noexcept { *this = std::move(other); }
    FileBuffer& operator=(FileBuffer&& other) noexcept;
    ~FileBuffer() { unmap(); }

    std::string_view view() const { return {data_, size_}; }
    size_t size() const { return size_; }

    // Room for n bytes of its own, to be filled and then announced with setSize.
    char* room(size_t n);
    void setSize(size_t n) { size_ = n; }
    // Takes over a read-only mapping of n bytes from address.
    void adoptMapping(void* address, size_t n);
    // Holds nothing; keeps its own block.
    void clear();

private:
    void unmap();

    std::unique_ptr<char[]> block_;
    size_t capacity_ = 0;
    const char* data_ = nullptr;
    size_t size_ = 0;
    void* mapping_ = nullptr;
    size_t mappedBytes_ = 0;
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
