/*
 * Keeps the one table of hooks through which the library calls the front end. The table starts out
 * filled with defaults, HTSetUpcalls merges the front end's hooks over them, and callers reach the
 * result through HTGetUpcalls. Paths given to the default temporary-file hook wait in a list until
 * HTDeleteDefaultTempFiles removes the files.
 */
#include "library/htupcall.h"

#include "library/hthooks.h"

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
    // The initialisers are positional, so their order must be that of the members of HTUpcalls.
    static HTUpcalls u{noProgress,  HTShortFileName, keepTempFile,  noView,       noAnnotations,
                       noSearchBar, noFtpPassword,   noAudioStream, noEndProgress};
    return u;
}

} // namespace

const HTUpcalls& HTGetUpcalls() {
    return upcalls();
}

static_assert(HTHookCount<HTUpcalls>() == 9, "a new hook needs its default in upcalls()");

void HTSetUpcalls(const HTUpcalls& set) {
    HTMergeHooks(upcalls(), set);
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
        // The search resumes where the base name stopped, which skips the rest of a long one:
        // "/longfilename.html" gives "longfile.htm", and "/a.tar.gz" gives "a.tar".
        const char* dot = std::strchr(segment + i, '.');
        if (dot) {
            name += '.';
            for (int k = 1; k <= 3 && dot[k]; ++k)
                name += dot[k];
        }
    }
    std::size_t n = name.size() < static_cast<std::size_t>(size - 1) ? name.size() : size - 1;
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
}

void HTDeleteDefaultTempFiles() {
    for (const std::string& f : defaultTempFiles())
        std::remove(f.c_str());
    // With the list emptied, a second call does not remove the same paths again.
    defaultTempFiles().clear();
}
