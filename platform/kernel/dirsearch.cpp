/*
 * Answers a DOS-style directory search from a list of names read once at the start. _dos_findfirst
 * splits the pattern into folder and mask, stores the matching names in the caller's find_t and
 * closes the directory; each _dos_findnext then takes one name and looks up its attributes. All
 * search state lives in the find_t, so separate searches do not disturb each other, and one may be
 * dropped midway with nothing to release.
 */
#include "platform/kernel/dirsearch.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/kernel/paths.h"

static constexpr unsigned kNoMoreFiles = 18;

// The entry's attributes, or false when it vanished meanwhile.
static bool attributesOf(const std::string& folder, const std::string& name, unsigned* attrib,
                         LONG* size) {
    std::string path = folder + "/" + name;
    struct stat st;
    // Follows symbolic links, so a link reports its target's kind and size, and a dangling link
    // counts as vanished.
    if (stat(path.c_str(), &st) != 0)
        return false;
    unsigned a = _A_NORMAL;
    if (S_ISDIR(st.st_mode))
        a |= _A_SUBDIR;
    else if (!S_ISREG(st.st_mode))
        a |= _A_SYSTEM;
    if (name[0] == '.')
        a |= _A_HIDDEN;
    if (access(path.c_str(), W_OK) != 0)
        a |= _A_RDONLY;
    *attrib = a;
    *size = st.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(st.st_size);
    return true;
}

unsigned _dos_findfirst(const char* pattern, unsigned attributes, find_t* ft) {
    if (!pattern || !ft)
        return kNoMoreFiles;
    std::string path = platform::PosixPath(pattern);
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".")
                         : slash == 0               ? std::string("/")
                                                    : path.substr(0, slash);
    std::string mask = slash == std::string::npos ? path : path.substr(slash + 1);
    // fnmatch would insist on a real dot for "*.*" and miss a name such as README, while DOS takes
    // that mask to mean everything.
    bool all = mask == "*.*" || mask == "*";

    ft->folder = folder;
    ft->wanted = attributes;
    ft->pending.clear();
    DIR* d = opendir(folder.c_str());
    if (!d)
        return kNoMoreFiles;
    while (dirent* e = readdir(d)) {
        if (all || fnmatch(mask.c_str(), e->d_name, 0) == 0)
            ft->pending.push_back(e->d_name);
    }
    closedir(d);
    // Handed out from the back, so sort in reverse.
    std::sort(ft->pending.begin(), ft->pending.end(), std::greater<>());
    return _dos_findnext(ft);
}

unsigned _dos_findnext(find_t* ft) {
    if (!ft)
        return kNoMoreFiles;
    // Hidden, system and folder entries are found only when asked for.
    unsigned special = _A_HIDDEN | _A_SYSTEM | _A_SUBDIR;
    while (!ft->pending.empty()) {
        std::string name = std::move(ft->pending.back());
        ft->pending.pop_back();
        unsigned attrib;
        LONG size;
        // Names were read earlier, so an entry deleted since then is passed over without ending
        // the search.
        if (!attributesOf(ft->folder, name, &attrib, &size))
            continue;
        // Read-only does not restrict the match. For "..", attrib is 0x12 (folder and hidden);
        // with wanted 0x10 the hidden bit 0x02 is left over, so it is skipped.
        if ((attrib & special) & ~ft->wanted)
            continue;
        ft->attrib = attrib;
        ft->size = size;
        ft->name = name;
        return 0;
    }
    return kNoMoreFiles;
}
