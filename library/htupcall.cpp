/*
 * Holds the one table of hooks through which the library calls the front end, filled from the
 * start with defaults so that a caller can use a hook without testing it for null. HTSetUpcalls
 * replaces entries in place, and HTGetUpcalls gives a reference to the same table, so later
 * changes show through it.
 */
#include "library/htupcall.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void noProgress(const char*) {}

// Until the application keeps the list, the library deletes the files itself.
std::vector<std::string>& defaultTempFiles() {
    static std::vector<std::string> files;
    return files;
}

void keepTempFile(const char* path) {
    if (path)
        defaultTempFiles().push_back(path);
}

int noView(const char*) {
    return 0;
}

int noAnnotations() {
    return 0;
}

void noSearchBar(int) {}

int noFtpPassword(const char*, char*, int) {
    return 0;
}

_HTStream* noAudioStream(_HTPresentation*, _HTParentAnchor*, _HTStream*) {
    return nullptr;
}

void noEndProgress() {}

HTUpcalls& upcalls() {
    // The order must match the fields of HTUpcalls: noProgress and keepTempFile have the same
    // type, so swapping them would still compile.
    static HTUpcalls u{noProgress,  HTShortFileName, keepTempFile,  noView,       noAnnotations,
                       noSearchBar, noFtpPassword,   noAudioStream, noEndProgress};
    return u;
}

} // namespace

const HTUpcalls& HTGetUpcalls() {
    return upcalls();
}

// A null member leaves the hook now in place, which after an earlier call may not be the default.
void HTSetUpcalls(const HTUpcalls& set) {
    HTUpcalls& u = upcalls();
    if (set.showProgress)
        u.showProgress = set.showProgress;
    if (set.mungeName)
        u.mungeName = set.mungeName;
    if (set.addTempFile)
        u.addTempFile = set.addTempFile;
    if (set.loadInView)
        u.loadInView = set.loadInView;
    if (set.setupAnnotations)
        u.setupAnnotations = set.setupAnnotations;
    if (set.showSearchBar)
        u.showSearchBar = set.showSearchBar;
    if (set.askFtpPassword)
        u.askFtpPassword = set.askFtpPassword;
    if (set.audioStream)
        u.audioStream = set.audioStream;
    if (set.endProgress)
        u.endProgress = set.endProgress;
}

void HTShortFileName(const char* address, char* out, int size) {
    if (!out || size <= 0)
        return;
    std::string name;
    if (address) {
        const char* slash = std::strrchr(address, '/');
        const char* segment = slash ? slash + 1 : address;
        std::size_t i = 0;
        while (segment[i] && segment[i] != '.' && i < 8)
            name += segment[i++];
        // The search resumes where the copy stopped, skipping what follows the eighth character:
        // "longfilename.html" gives "longfile.htm", and "a.tar.gz" gives "a.tar".
        const char* dot = std::strchr(segment + i, '.');
        if (dot) {
            name += '.';
            for (int k = 1; k <= 3 && dot[k]; ++k)
                name += dot[k];
        }
    }
    // One byte stays free for the terminator; a size of 1 gives an empty string.
    std::size_t n = name.size() < static_cast<std::size_t>(size - 1) ? name.size() : size - 1;
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
}

void HTDeleteDefaultTempFiles() {
    for (const std::string& f : defaultTempFiles())
        std::remove(f.c_str());
    // Emptied so that a second call does not remove the same paths again.
    defaultTempFiles().clear();
}
