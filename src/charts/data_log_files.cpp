/*
 * Loads a whole file into a FileBuffer, as a private read-only mapping when mmap succeeds and
 * through read calls otherwise. The buffer's data_ points into mapping_ or into block_, and
 * whatever replaces the contents calls unmap first. block_ outlives a mapping, so a later read
 * that fits reuses it.
 */
#include "charts/data_log_files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tessarin {

// Moving block_ keeps its heap address, so the pointer taken from other.data_ stays valid; other
// is left empty and its destructor unmaps nothing.
FileBuffer& FileBuffer::operator=(FileBuffer&& other) noexcept {
    if (this == &other) return *this;
    unmap();
    block_ = std::move(other.block_);
    capacity_ = std::exchange(other.capacity_, 0);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mappedBytes_ = std::exchange(other.mappedBytes_, 0);
    return *this;
}

// Earlier contents are lost. A request for 0 bytes without a block still allocates one, so the
// result is not null.
char* FileBuffer::room(size_t n) {
    unmap();
    if (!block_ || capacity_ < n) {
        block_.reset(new char[n ? n : 1]);
        capacity_ = n;
    }
    data_ = block_.get();
    size_ = 0;
    return block_.get();
}

void FileBuffer::adoptMapping(void* address, size_t n) {
    unmap();
    mapping_ = address;
    mappedBytes_ = n;
    data_ = static_cast<const char*>(address);
    size_ = n;
}

void FileBuffer::clear() {
    unmap();
    data_ = block_.get();
    size_ = 0;
}

// Without a mapping this changes nothing, which is why room and clear set data_ and size_
// themselves.
void FileBuffer::unmap() {
    if (!mapping_) return;
    ::munmap(mapping_, mappedBytes_);
    mapping_ = nullptr;
    mappedBytes_ = 0;
    data_ = nullptr;
    size_ = 0;
}

bool DiskDataLogFiles::folderExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DiskDataLogFiles::fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

// Mapped rather than copied: no copy and no fresh pages, which cost more than parsing.
// The data-log writer only appends, so a file does not shrink under its mapping.
bool mapFile(int fd, size_t size, FileBuffer& out) {
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;
#endif
    void* address = ::mmap(nullptr, size, PROT_READ, flags, fd, 0);
    if (address == MAP_FAILED) return false;
    out.adoptMapping(address, size);
    return true;
}

bool readWhole(int fd, size_t size, FileBuffer& out) {
    char* to = out.room(size);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, to + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.clear();
            return false;
        }
        if (n == 0) break;  // shorter than stat said: keep what was read
        got += size_t(n);
    }
    out.setSize(got);
    return true;
}

}  // namespace

bool DiskDataLogFiles::readFile(const std::string& path, FileBuffer& out) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // Asks the open descriptor, not the path, so type and size belong to the very file that is
    // read.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // mmap refuses a length of 0, so an empty file succeeds with the buffer as cleared above.
    if (ok && st.st_size > 0) {
        const size_t size = size_t(st.st_size);
        // A failed mapping leaves out untouched for readWhole; a successful one stays valid after
        // the descriptor is closed.
        ok = mapFile(fd, size, out) || readWhole(fd, size, out);
    }
    ::close(fd);
    return ok;
}

}  // namespace tessarin
