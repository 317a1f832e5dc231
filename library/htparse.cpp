#include "library/htparse.h"

#include <cstring>

#include "library/winutils.h"
#include "platform/kernel/ascii.h"

namespace {

// The parts of one address: pointers into a private, modified copy of it,
// null when absent.
struct struct_parts {
    char* access;
    char* host;
    char* absolute;
    char* relative;
    char* anchor;
};

// Splits `name` in place into its parts; separators become zero bytes.
void scan(char* name, struct_parts* parts) {
    *parts = {};
    if (!name)
        return;
    std::size_t length = std::strlen(name);
    char* rest = name;

    for (char* p = name; *p && *p != '/' && *p != '#'; ++p) {
        if (*p == ':') {
            *p = 0;
            if (!parts->access)
                parts->access = name;
            rest = p + 1;
        }
    }

    // From the back, so that the first "#" wins.
    for (std::size_t i = length; i-- > 0;) {
        if (name[i] == '#') {
            name[i] = 0;
            parts->anchor = name + i + 1;
        }
    }

    if (rest[0] == '/' && rest[1] == '/') {
        parts->host = rest + 2;
        if (char* slash = std::strchr(parts->host, '/')) {
            *slash = 0;
            parts->absolute = slash + 1;
        }
    } else if (rest[0] == '/') {
        parts->absolute = rest + 1;
    } else if (*rest) {
        parts->relative = rest;
    }

    // With a scheme and no host (news:..., file:/...) a "#" belongs to the path.
    if (parts->access && !parts->host && parts->anchor) {
        parts->anchor[-1] = '#';
        parts->anchor = nullptr;
    }
}

char* copyOf(const char* text) {
    std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(WinMalloc(static_cast<DWORD>(size), "htparse", __LINE__));
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}

// Appends to a result of `capacity` bytes, never beyond it.
void append(char* result, std::size_t capacity, const char* text) {
    std::size_t used = std::strlen(result);
    std::size_t room = capacity - used - 1;
    std::size_t n = std::strlen(text);
    if (n > room)
        n = room;
    std::memcpy(result + used, text, n);
    result[used + n] = 0;
}

constexpr std::size_t kNoRoot = static_cast<std::size_t>(-1);

// Where the path of `filename` has its root slash, which ".." never climbs
// past: the first "/" after a host ("//host/"), or a leading "/" of the text
// or of the part after a scheme. kNoRoot for a relative path; the end of the
// text when a host has no path.
std::size_t pathRoot(const char* filename) {
    const char* slash = std::strchr(filename, '/');
    if (!slash)
        return kNoRoot;
    if (slash[1] == '/') {
        const char* root = std::strchr(slash + 2, '/');
        return root ? root - filename : std::strlen(filename);
    }
    if (slash == filename || slash[-1] == ':')
        return slash - filename;
    return kNoRoot;
}

// One call of HTParse: the result so far, and the parts of the given and
// the related address.
struct Parse {
    char* result;
    std::size_t capacity;
    struct_parts given;
    struct_parts related;
    bool punctuation;
    void put(const char* text) { append(result, capacity, text); }
};

void takeAccess(Parse& p) {
    if (p.given.access || p.related.access) {
        p.put(p.given.access ? p.given.access : p.related.access);
        if (p.punctuation)
            p.put(":");
    }
}

// Under another scheme nothing but the scheme comes from the related address.
void forgetOtherScheme(Parse& p) {
    if (p.given.access && p.related.access && std::strcmp(p.given.access, p.related.access) != 0) {
        p.related.host = nullptr;
        p.related.absolute = nullptr;
        p.related.relative = nullptr;
        p.related.anchor = nullptr;
    }
}

void takeHost(Parse& p) {
    if (p.given.host || p.related.host) {
        if (p.punctuation)
            p.put("//");
        p.put(p.given.host ? p.given.host : p.related.host);
    }
}

// On another host the related address gives no path and no anchor.
void forgetOtherHost(Parse& p) {
    if (p.given.host && p.related.host && std::strcmp(p.given.host, p.related.host) != 0) {
        p.related.absolute = nullptr;
        p.related.relative = nullptr;
        p.related.anchor = nullptr;
    }
}

// The related absolute path, its last segment replaced by the given relative
// one, simplified.
void resolveRelative(Parse& p) {
    p.put("/");
    p.put(p.related.absolute);
    if (!p.given.relative)
        return;
    // Slashes in a query are not path separators.
    char* end = std::strchr(p.result, '?');
    if (!end)
        end = p.result + std::strlen(p.result);
    while (end > p.result && end[-1] != '/')
        --end;
    *end = 0;
    p.put(p.given.relative);
    HTSimplify(p.result);
}

void takePath(Parse& p) {
    if (p.given.absolute) {
        if (p.punctuation)
            p.put("/");
        p.put(p.given.absolute);
    } else if (p.related.absolute) {
        resolveRelative(p);
    } else if (p.given.relative) {
        // Below a host without a path the relative name still needs its root.
        if (p.related.host)
            p.put("/");
        p.put(p.given.relative);
    } else if (p.related.relative) {
        p.put(p.related.relative);
    } else {
        p.put("/");
    }
}

void takeAnchor(Parse& p) {
    if (p.given.anchor || p.related.anchor) {
        if (p.punctuation)
            p.put("#");
        p.put(p.given.anchor ? p.given.anchor : p.related.anchor);
    }
}

// Where HTSimplify stops: the text holds no more segments to look at.
constexpr std::size_t kDone = static_cast<std::size_t>(-1);

bool isDotDotSegment(const char* p) {
    return p[1] == '.' && p[2] == '.' && (p[3] == '/' || p[3] == 0);
}

bool isDotSegment(const char* p) {
    return p[1] == '.' && (p[2] == '/' || p[2] == 0);
}

// Removes the ".." segment at `i` of `filename` with the segment before it;
// at the root, or with no segment before it, only the ".." goes. Returns
// where the scan goes on, or kDone.
std::size_t dropDotDot(char* filename, std::size_t i, std::size_t root) {
    const bool rooted = root != kNoRoot;
    char* p = filename + i;
    if (rooted && i == root) {
        // Nothing above the root: the ".." segment just goes.
        if (p[3] == '/')
            std::memmove(p, p + 3, std::strlen(p + 3) + 1);
        else
            p[1] = 0;
        return i;
    }
    std::size_t floor = rooted ? root : 0;
    std::size_t back = i;
    while (back > floor) {
        --back;
        if (filename[back] == '/') {
            char* earlier = filename + back;
            std::memmove(earlier, p + 3, std::strlen(p + 3) + 1);
            // A path left empty keeps its root.
            if (!*earlier && (back == 0 || back == root)) {
                earlier[0] = '/';
                earlier[1] = 0;
            }
            return back;
        }
    }
    char* after = p + 3;
    if (*after == '/')
        ++after;
    std::memmove(filename, after, std::strlen(after) + 1);
    return filename[0] ? 1 : kDone;
}

// Removes the "." segment at `i`; where the scan goes on, or kDone.
std::size_t dropDot(char* filename, std::size_t i) {
    char* p = filename + i;
    std::memmove(p, p + 2, std::strlen(p + 2) + 1);
    return *p ? i + 1 : kDone;
}

} // namespace

char* HTParse(const char* aName, const char* relatedName, int wanted) {
    if (!aName)
        aName = "";
    if (!relatedName)
        relatedName = "";

    std::size_t capacity = std::strlen(aName) + std::strlen(relatedName) + 10;
    auto* result = static_cast<char*>(WinMalloc(static_cast<DWORD>(capacity), "htparse", __LINE__));
    char* name = copyOf(aName);
    char* rel = copyOf(relatedName);
    if (!result || !name || !rel) {
        TraceOutOfMemory("htparse", "HTParse");
        WinFree(result);
        WinFree(name);
        WinFree(rel);
        return nullptr;
    }
    *result = 0;

    Parse p{result, capacity, {}, {}, (wanted & WANT_PUNCTUATION) != 0};
    scan(name, &p.given);
    scan(rel, &p.related);
    if (wanted & WANT_ACCESS)
        takeAccess(p);
    forgetOtherScheme(p);
    if (wanted & WANT_HOST)
        takeHost(p);
    forgetOtherHost(p);
    if (wanted & WANT_PATH)
        takePath(p);
    if (wanted & WANT_ANCHOR)
        takeAnchor(p);

    WinFree(name);
    WinFree(rel);
    char* exact = copyOf(result);
    WinFree(result);
    if (!exact)
        TraceOutOfMemory("htparse", "HTParse");
    return exact;
}

std::string HTParseParts(const char* address, int wanted) {
    char* part = HTParse(address, "", wanted);
    std::string s = part ? part : "";
    WinFree(part);
    return s;
}

void HTSimplify(char* filename) {
    if (std::strlen(filename) < 3)
        return;
    const std::size_t root = pathRoot(filename);
    std::size_t i = 2;
    while (i != kDone && filename[i]) {
        const char* p = filename + i;
        if (*p != '/' || (root != kNoRoot && i < root))
            ++i;
        else if (isDotDotSegment(p))
            i = dropDotDot(filename, i, root);
        else if (isDotSegment(p))
            i = dropDot(filename, i);
        else
            ++i;
    }
}

char* HTStrip(char* s) {
    if (!s)
        return s;
    std::size_t length = std::strlen(s);
    while (length > 0 && isSpaceTabOrLf(s[length - 1]))
        s[--length] = 0;
    while (isSpaceTabOrLf(*s))
        ++s;
    return s;
}

std::string HTWithoutPassword(const char* address) {
    std::string a = address ? address : "";
    std::size_t scheme = a.find("://");
    if (scheme == std::string::npos)
        return a;
    std::size_t hostStart = scheme + 3;
    std::size_t hostEnd = a.find_first_of("/?#", hostStart);
    if (hostEnd == std::string::npos)
        hostEnd = a.size();
    std::size_t at = a.rfind('@', hostEnd);
    if (at == std::string::npos || at < hostStart || at >= hostEnd)
        return a;
    std::size_t colon = a.find(':', hostStart);
    if (colon != std::string::npos && colon < at)
        a.erase(colon, at - colon);
    return a;
}
