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

    struct_parts given;
    struct_parts related;
    scan(name, &given);
    scan(rel, &related);
    const bool punctuation = wanted & WANT_PUNCTUATION;

    if (wanted & WANT_ACCESS) {
        if (given.access || related.access) {
            append(result, capacity, given.access ? given.access : related.access);
            if (punctuation)
                append(result, capacity, ":");
        }
    }

    if (given.access && related.access && std::strcmp(given.access, related.access) != 0) {
        related.host = nullptr;
        related.absolute = nullptr;
        related.relative = nullptr;
        related.anchor = nullptr;
    }

    if (wanted & WANT_HOST) {
        if (given.host || related.host) {
            if (punctuation)
                append(result, capacity, "//");
            append(result, capacity, given.host ? given.host : related.host);
        }
    }

    if (given.host && related.host && std::strcmp(given.host, related.host) != 0) {
        related.absolute = nullptr;
        related.relative = nullptr;
        related.anchor = nullptr;
    }

    if (wanted & WANT_PATH) {
        if (given.absolute) {
            if (punctuation)
                append(result, capacity, "/");
            append(result, capacity, given.absolute);
        } else if (related.absolute) {
            append(result, capacity, "/");
            append(result, capacity, related.absolute);
            if (given.relative) {
                // Slashes in a query are not path separators.
                char* end = std::strchr(result, '?');
                if (!end)
                    end = result + std::strlen(result);
                while (end > result && end[-1] != '/')
                    --end;
                *end = 0;
                append(result, capacity, given.relative);
                HTSimplify(result);
            }
        } else if (given.relative) {
            // Below a host without a path the relative name still needs its root.
            if (related.host)
                append(result, capacity, "/");
            append(result, capacity, given.relative);
        } else if (related.relative) {
            append(result, capacity, related.relative);
        } else {
            append(result, capacity, "/");
        }
    }

    if (wanted & WANT_ANCHOR) {
        if (given.anchor || related.anchor) {
            if (punctuation)
                append(result, capacity, "#");
            append(result, capacity, given.anchor ? given.anchor : related.anchor);
        }
    }

    WinFree(name);
    WinFree(rel);
    char* exact = copyOf(result);
    WinFree(result);
    if (!exact)
        TraceOutOfMemory("htparse", "HTParse");
    return exact;
}

void HTSimplify(char* filename) {
    std::size_t length = std::strlen(filename);
    if (length < 3)
        return;
    const std::size_t root = pathRoot(filename);
    const bool rooted = root != kNoRoot;

    std::size_t i = 2;
    while (filename[i]) {
        char* p = filename + i;
        if (*p != '/' || (rooted && i < root)) {
            ++i;
            continue;
        }
        if (p[1] == '.' && p[2] == '.' && (p[3] == '/' || p[3] == 0)) {
            if (rooted && i == root) {
                // Nothing above the root: the ".." segment just goes.
                if (p[3] == '/')
                    std::memmove(p, p + 3, std::strlen(p + 3) + 1);
                else
                    p[1] = 0;
                continue;
            }
            std::size_t floor = rooted ? root : 0;
            std::size_t back = i;
            bool found = false;
            while (back > floor) {
                --back;
                if (filename[back] == '/') {
                    found = true;
                    break;
                }
            }
            if (found) {
                char* earlier = filename + back;
                std::memmove(earlier, p + 3, std::strlen(p + 3) + 1);
                // A path left empty keeps its root.
                if (!*earlier && (back == 0 || back == root)) {
                    earlier[0] = '/';
                    earlier[1] = 0;
                }
                i = back;
            } else {
                char* after = p + 3;
                if (*after == '/')
                    ++after;
                std::memmove(filename, after, std::strlen(after) + 1);
                if (!filename[0])
                    return;
                i = 1;
            }
        } else if (p[1] == '.' && (p[2] == '/' || p[2] == 0)) {
            std::memmove(p, p + 2, std::strlen(p + 2) + 1);
            if (!*p)
                return;
            ++i;
        } else {
            ++i;
        }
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
