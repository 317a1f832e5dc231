/*
 * Gives callers small numbered handles over POSIX descriptors and answers path questions through
 * the matching system calls. Each open or create call converts its path with PosixPath, opens it
 * and hands the descriptor to takeHandle, which records it in the shared table. Later reads,
 * writes, seeks, flushes and mode changes look the descriptor up again with DescriptorOf, and
 * _lclose empties the slot for reuse. The calls that work on paths alone never touch the table.
 */
#include "platform/kernel/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/kernel/paths.h"

// Slot i holds the descriptor of handle i + 1, or -1.
static int descriptors[kMaxFileHandles] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// Takes ownership of `fd`: it ends up in the lowest free slot or is closed when all ten are taken,
// so callers never close it themselves. With handles 1 and 3 open, the next file gets 2.
static HFILE takeHandle(int fd) {
    if (fd < 0)
        return HFILE_ERROR;
    for (int i = 0; i < kMaxFileHandles; ++i) {
        if (descriptors[i] < 0) {
            descriptors[i] = fd;
            return i + 1;
        }
    }
    close(fd);
    return HFILE_ERROR;
}

static HFILE openPath(LPCSTR path, int flags) {
    if (!path)
        return HFILE_ERROR;
    std::string posix = platform::PosixPath(path);
    // O_CLOEXEC keeps the descriptor out of programs the browser starts; 0644 counts only when
    // O_CREAT is among the flags.
    return takeHandle(open(posix.c_str(), flags | O_CLOEXEC, 0644));
}

HFILE _lopen(LPCSTR path, int mode) {
    int flags = O_RDONLY;
    if ((mode & 3) == OF_WRITE)
        flags = O_WRONLY;
    else if ((mode & 3) == OF_READWRITE)
        flags = O_RDWR;
    return openPath(path, flags);
}

HFILE _lcreat(LPCSTR path, int) {
    return openPath(path, O_RDWR | O_CREAT | O_TRUNC);
}

UINT _lread(HFILE h, LPVOID buf, UINT count) {
    int fd = platform::DescriptorOf(h);
    if (fd < 0)
        return static_cast<UINT>(HFILE_ERROR);
    ssize_t n;
    do
        n = read(fd, buf, count);
    while (n < 0 && errno == EINTR);
    return n < 0 ? static_cast<UINT>(HFILE_ERROR) : static_cast<UINT>(n);
}

UINT _lwrite(HFILE h, const void* buf, UINT count) {
    int fd = platform::DescriptorOf(h);
    if (fd < 0)
        return static_cast<UINT>(HFILE_ERROR);
    const char* p = static_cast<const char*>(buf);
    UINT done = 0;
    while (done < count) {
        ssize_t n = write(fd, p + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        // An error after some bytes went out gives the short count, not the error: 60 of 100
        // written returns 60, so callers must compare the result with `count`.
        if (n < 0)
            return done ? done : static_cast<UINT>(HFILE_ERROR);
        if (n == 0)
            break;
        done += static_cast<UINT>(n);
    }
    return done;
}

LONG _llseek(HFILE h, LONG offset, int origin) {
    int fd = platform::DescriptorOf(h);
    if (fd < 0)
        return HFILE_ERROR;
    int whence = origin == FILE_CURRENT ? SEEK_CUR : origin == FILE_END ? SEEK_END : SEEK_SET;
    off_t pos = lseek(fd, offset, whence);
    if (pos < 0 || pos > 0x7FFFFFFF)
        return HFILE_ERROR;
    return static_cast<LONG>(pos);
}

HFILE _lclose(HFILE h) {
    int fd = platform::DescriptorOf(h);
    if (fd < 0)
        return HFILE_ERROR;
    // The slot is emptied before the close, so the handle is gone even if close reports an error,
    // and a second _lclose on it fails.
    descriptors[h - 1] = -1;
    return close(fd) == 0 ? 0 : HFILE_ERROR;
}

int _stat(const char* path, struct _stat* buffer) {
    if (!path || !buffer) {
        errno = EINVAL;
        return -1;
    }
    std::string posix = platform::PosixPath(path);
    struct stat st;
    if (stat(posix.c_str(), &st) != 0)
        return -1;
    unsigned short kind = 0;
    if (S_ISDIR(st.st_mode))
        kind = _S_IFDIR;
    else if (S_ISREG(st.st_mode))
        kind = _S_IFREG;
    else if (S_ISCHR(st.st_mode))
        kind = _S_IFCHR;
    else if (S_ISFIFO(st.st_mode))
        kind = _S_IFIFO;
    // A regular file with mode 0644 gives 0x81A4. Kinds not tested above, such as sockets, leave
    // only the permission bits.
    buffer->st_mode = static_cast<unsigned short>(kind | (st.st_mode & 0777));
    // Sizes past the signed 32-bit range are capped, so a 3 GB file reports 2147483647 rather than
    // a negative number.
    buffer->st_size = st.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(st.st_size);
    return 0;
}

int _access(const char* path, int mode) {
    if (!path || (mode & ~6) != 0) {
        errno = EINVAL;
        return -1;
    }
    // F_OK is 0, so mode 0 asks only whether the file exists.
    int how = F_OK;
    if (mode & 2)
        how |= W_OK;
    if (mode & 4)
        how |= R_OK;
    return access(platform::PosixPath(path).c_str(), how) == 0 ? 0 : -1;
}

int _mkdir(const char* path) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    return mkdir(platform::PosixPath(path).c_str(), 0700) == 0 ? 0 : -1;
}

namespace platform {

BOOL FlushFile(HFILE h) {
    int fd = DescriptorOf(h);
    return fd >= 0 && fsync(fd) == 0 ? TRUE : FALSE;
}

BOOL ReplaceFile(const char* from, const char* to) {
    if (!from || !to)
        return FALSE;
    return std::rename(PosixPath(from).c_str(), PosixPath(to).c_str()) == 0 ? TRUE : FALSE;
}

BOOL MoveToNewName(const char* from, const char* to) {
    if (!from || !to)
        return FALSE;
    std::string source = PosixPath(from);
    // link fails when `to` exists, where rename would silently replace it.
    if (link(source.c_str(), PosixPath(to).c_str()) != 0)
        return FALSE;
    // The file has both names now; with the old one left it is still kept.
    unlink(source.c_str());
    return TRUE;
}

HFILE OpenRegularFile(const char* path) {
    if (!path)
        return HFILE_ERROR;
    std::string posix = PosixPath(path);
    // Not blocking while it opens: a FIFO without a writer would wait.
    int fd = open(posix.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return HFILE_ERROR;
    struct stat st;
    int flags = fcntl(fd, F_GETFL);
    // The check is made on the open descriptor, so it concerns the very file that will be read,
    // even if the path has since been given to another. O_NONBLOCK is then cleared, as it was
    // wanted only for the open.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        errno = EINVAL;
        return HFILE_ERROR;
    }
    return takeHandle(fd);
}

HFILE CreateNewFile(const char* path) {
    return CreateNewFile(path, 0600);
}

HFILE CreateNewFile(const char* path, int mode) {
    if (!path)
        return HFILE_ERROR;
    std::string posix = PosixPath(path);
    // O_EXCL makes the call fail on an existing name, even a dangling symbolic link.
    return takeHandle(open(posix.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                           static_cast<mode_t>(mode & 0777)));
}

BOOL SetFileMode(HFILE h, int mode) {
    int fd = DescriptorOf(h);
    return fd >= 0 && fchmod(fd, static_cast<mode_t>(mode & 0777)) == 0 ? TRUE : FALSE;
}

std::string FinalPath(const char* path) {
    if (!path)
        return std::string();
    std::string at = PosixPath(path);
    // Bounds the walk so that links in a circle end: a chain of 39 resolves, one of 40 gives the
    // empty string.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return at;
        char target[4096];
        ssize_t n = readlink(at.c_str(), target, sizeof target - 1);
        if (n < 0)
            return at;
        target[n] = '\0';
        if (target[0] == '/') {
            at = target;
        } else {
            // A relative target counts from the link's own folder: "/a/b/link" pointing to "../c"
            // becomes "/a/b/../c".
            std::size_t slash = at.rfind('/');
            at = (slash == std::string::npos ? std::string() : at.substr(0, slash + 1)) + target;
        }
    }
    return std::string();
}

int DescriptorOf(HFILE h) {
    if (h < 1 || h > kMaxFileHandles)
        return -1;
    return descriptors[h - 1];
}

} // namespace platform
