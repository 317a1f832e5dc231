/*
 * Works out the settings folder from the environment, creates it on demand and turns DOS-style
 * names into paths that POSIX calls accept.
 */
#include "platform/kernel/paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/ascii.h"

UINT GetWindowsDirectory(LPSTR buf, UINT size) {
    std::string dir = platform::WindowsDirectory();
    if (buf && size) {
        // One byte is kept for the zero: with size 4 and a 10-character path, 3 characters are
        // stored and 10 is returned, so a result of size or more means the path was cut.
        std::size_t n = dir.size() < size - 1 ? dir.size() : size - 1;
        std::memcpy(buf, dir.data(), n);
        buf[n] = '\0';
    }
    return static_cast<UINT>(dir.size());
}

namespace platform {

std::string WindowsDirectory() {
    const char* home = std::getenv("VELTRA_HOME");
    if (home && *home)
        return home;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg)
        return std::string(xdg) + "/veltra";
    const char* user = std::getenv("HOME");
    return std::string(user && *user ? user : ".") + "/.config/veltra";
}

bool EnsureWindowsDirectory() {
    std::string dir = WindowsDirectory();
    // Starting at 1 keeps a leading slash from giving an empty part: "/a/b" makes "/a", then
    // "/a/b". EEXIST also comes back for a plain file, so the closing stat checks for a folder.
    for (std::size_t i = 1; i <= dir.size(); ++i) {
        if (i == dir.size() || dir[i] == '/') {
            std::string part = dir.substr(0, i);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string PosixPath(const char* dosPath) {
    if (!dosPath)
        return {};
    std::string path(dosPath);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    bool drive = path.size() >= 2 && path[1] == ':' && isAsciiAlpha(path[0]);
    if (drive) {
        path.erase(0, 2);
        // A path relative to a drive is rooted too: "C:x.txt" becomes "/x.txt".
        if (path.empty() || path[0] != '/')
            path.insert(path.begin(), '/');
    }
    return path;
}

std::string FindNoCase(const std::string& dir, const std::string& name) {
    std::string exact = dir + "/" + name;
    struct stat st;
    // The exact spelling wins over entries that differ only in case; otherwise the first match in
    // directory order is taken.
    if (stat(exact.c_str(), &st) == 0)
        return exact;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return exact;
    std::string found = exact;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            found = dir + "/" + e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

} // namespace platform
