/*
 * Appends two pieces as one block and undoes the append on failure, by removing a file it created
 * or cutting an existing one back to its earlier size. That size is taken before the write, so
 * nobody else may append to the file meanwhile: the cut would take their bytes too. Two helpers
 * sync an existing file or folder by path.
 */
#include "acquisition/log_file_append.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace tessarin {

namespace {

bool writeAll(int fd, std::string_view head, std::string_view body) {
    iovec iov[2] = {{const_cast<char*>(head.data()), head.size()},
                    {const_cast<char*>(body.data()), body.size()}};
    int first = 0;
    // writev may take fewer bytes than offered. With a head of 10 and a body of 20, a result of 15
    // uses up the head and leaves the body starting at byte 5 with 15 to go.
    while (first < 2) {
        if (iov[first].iov_len == 0) {
            ++first;
            continue;
        }
        const ssize_t n = ::writev(fd, iov + first, 2 - first);
        if (n < 0 && errno == EINTR) continue;
        // No progress sets no errno, so one is supplied for the caller to report.
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        size_t done = size_t(n);
        while (first < 2 && done >= iov[first].iov_len) {
            done -= iov[first].iov_len;
            ++first;
        }
        if (first < 2) {
            iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + done;
            iov[first].iov_len -= done;
        }
    }
    return true;
}

}  // namespace

bool AppendWholeToFile(const std::string& path, std::string_view head, std::string_view body,
                       bool createIfMissing, bool sync, int* error) {
    const auto fail = [&](int code) {
        if (error) *error = code ? code : EIO;
        return false;
    };
    int fd = -1;
    bool created = false;
    if (createIfMissing) {
        // O_EXCL tells whether this call made the file, since only then may a failure unlink it;
        // EEXIST leads to the plain open below.
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        created = fd >= 0;
    }
    if (fd < 0) {
        if (createIfMissing && errno != EEXIST) return fail(errno);
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0) return fail(errno);
    }
    struct stat st {};
    // Pipes and devices have no size to go back to, so they are neither synced nor cut.
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const off_t sizeBefore = regular ? st.st_size : 0;

    bool written = writeAll(fd, head, body);
    // Saved at once, because the clean-up calls below may overwrite errno.
    int code = written ? 0 : errno;
    if (written && sync && regular && ::fdatasync(fd) != 0) {
        written = false;
        code = errno;
    }
    // Taking the partial write back is best effort: the failed write is what is reported.
    if (!written && regular && ::ftruncate(fd, sizeBefore) != 0) code = code ? code : errno;
    // Close can report a late write error; the descriptor is gone by then, so that undo goes by
    // path.
    const bool closed = ::close(fd) == 0;
    if (written && !closed) code = errno;
    if (written && closed) return true;
    if (created) {
        ::unlink(path.c_str());
    } else if (written && regular && ::truncate(path.c_str(), sizeBefore) != 0) {
        code = code ? code : errno;
    }
    return fail(code);
}

bool SyncFileData(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fdatasync(fd) == 0;
    // Close comes first in the expression so that the descriptor is released even when the sync
    // failed.
    return ::close(fd) == 0 && synced;
}

bool SyncFolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

}  // namespace tessarin
