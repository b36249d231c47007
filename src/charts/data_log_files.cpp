#include "charts/data_log_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tessarin {

bool DiskDataLogFiles::folderExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DiskDataLogFiles::fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DiskDataLogFiles::readFile(const std::string& path, FileBuffer& out) {
    out.size = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    const size_t size = size_t(st.st_size);
    if (!out.data || out.capacity < size) {
        out.data.reset(new char[size ? size : 1]);
        out.capacity = size;
    }
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, out.data.get() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;  // shorter than stat said: keep what was read
        got += size_t(n);
    }
    ::close(fd);
    out.size = got;
    return true;
}

}  // namespace tessarin
