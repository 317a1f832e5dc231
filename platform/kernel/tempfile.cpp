/*
 * Hands out temporary file names inside one folder per process, which is made when first needed,
 * reused while it exists and made again after it is removed.
 */
#include "platform/kernel/tempfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/kernel/format.h"

UINT GetTempFileName(BYTE, LPCSTR prefix, UINT unique, LPSTR name) {
    std::string dir = platform::PrivateTempDirectory();
    if (dir.empty() || !name)
        return 0;
    std::string base = prefix ? std::string(prefix).substr(0, 3) : "";
    static UINT counter = static_cast<UINT>(getpid()) & 0xFFFF;
    for (int attempt = 0; attempt < 0x10000; ++attempt) {
        // The counter starts from the process id and wraps within 16 bits. Zero is skipped because
        // it is the failure result.
        UINT number = unique ? unique : (++counter & 0xFFFF);
        if (number == 0)
            continue;
        char file[32];
        wsprintf(file, "%ls%X.TMP", base.c_str(), number);
        std::string path = dir + "/" + file;
        // A path of 255 characters and its zero just fill the 256 bytes the caller provides.
        if (path.size() >= 256)
            return 0;
        // A number chosen by the caller only forms the name: no file is created or looked for.
        if (unique) {
            std::memcpy(name, path.c_str(), path.size() + 1);
            return unique;
        }
        // O_EXCL makes creation itself the test for a free name, so two processes cannot both get
        // it; only EEXIST is worth another number.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            std::memcpy(name, path.c_str(), path.size() + 1);
            return number;
        }
        if (errno != EEXIST)
            return 0;
    }
    return 0;
}

namespace {

std::string privateDir;

} // namespace

namespace platform {

std::string PrivateTempDirectory() {
    std::string& dir = privateDir;
    struct stat st;
    // lstat does not follow links, so a link standing in the folder's place is refused and a new
    // folder made.
    if (!dir.empty() && lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return dir;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/veltra-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        dir.clear();
        return dir;
    }
    dir = pattern;
    return dir;
}

void RemovePrivateTempDirectory() {
    if (privateDir.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(privateDir, ec); // links inside are removed, never followed
    privateDir.clear();
}

} // namespace platform
