#include "library/htparse.h"

#include <cstring>
#include <vector>

#include "library/winutils.h"
#include "platform/kernel/ascii.h"
#include "platform/kernel/invariant.h"

namespace {

// The parts of one address. A part that is absent differs from one that is
// present and empty ("file:///x" has an empty host).
struct Parts {
    bool hasAccess = false;
    bool hasHost = false;
    bool hasQuery = false;
    bool hasAnchor = false;
    std::string access; // without its ":"
    std::string host;   // user information and port included
    std::string path;   // with its leading "/" when it has one
    std::string query;  // without its "?"
    std::string anchor; // without its "#"
};

// The scheme: the text before the first ":" met before any "/", "?" or "#";
// the rest begins after the last such ":", so the text between two colons
// is dropped. Where the rest begins.
std::size_t scanAccess(const std::string& name, Parts& parts) {
    std::size_t rest = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '/' || c == '?' || c == '#')
            break;
        if (c == ':') {
            if (!parts.hasAccess) {
                parts.hasAccess = true;
                parts.access = name.substr(0, i);
            }
            rest = i + 1;
        }
    }
    return rest;
}

// Splits an address into its parts.
Parts scan(const char* address) {
    Parts parts;
    std::string name = address ? address : "";

    // The fragment is the text between the first "#" and a second one.
    std::size_t hash = name.find('#');
    if (hash != std::string::npos) {
        std::size_t next = name.find('#', hash + 1);
        parts.hasAnchor = true;
        parts.anchor = name.substr(hash + 1, next == std::string::npos ? next : next - hash - 1);
        name.erase(hash);
    }

    std::string rest = name.substr(scanAccess(name, parts));
    if (rest.compare(0, 2, "//") == 0) {
        std::size_t end = rest.find_first_of("/?", 2);
        parts.hasHost = true;
        parts.host = rest.substr(2, end == std::string::npos ? end : end - 2);
        rest.erase(0, end == std::string::npos ? rest.size() : end);
    }
    std::size_t question = rest.find('?');
    if (question != std::string::npos) {
        parts.hasQuery = true;
        parts.query = rest.substr(question + 1);
        rest.erase(question);
    }
    parts.path = rest;

    // With a scheme and no host (news:..., file:/...) a "#" belongs to the path.
    if (parts.hasAccess && !parts.hasHost && parts.hasAnchor) {
        (parts.hasQuery ? parts.query : parts.path) += "#" + parts.anchor;
        parts.hasAnchor = false;
        parts.anchor.clear();
    }
    return parts;
}

// Removes the "." and ".." segments of a path. A ".." takes the segment
// before it away; in a path with its root slash it never climbs past that
// root, in a path without one a ".." with nothing before it to take stays.
// A "." or ".." at the end that goes leaves its "/" behind. The result is
// never longer than the path.
std::string withoutDotSegments(const std::string& path) {
    const bool rooted = !path.empty() && path[0] == '/';
    std::vector<std::string> kept;
    std::size_t start = rooted ? 1 : 0;
    for (;;) {
        std::size_t slash = path.find('/', start);
        bool last = slash == std::string::npos;
        std::string segment = path.substr(start, last ? slash : slash - start);
        if (segment == ".") {
            if (last)
                kept.emplace_back();
        } else if (segment == "..") {
            if (!kept.empty() && kept.back() != "..") {
                kept.pop_back();
                if (last)
                    kept.emplace_back();
            } else if (!rooted) {
                kept.push_back(segment);
            } else if (last) {
                kept.emplace_back();
            }
        } else {
            kept.push_back(segment);
        }
        if (last)
            break;
        start = slash + 1;
    }
    std::string result = rooted ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i)
            result += '/';
        result += kept[i];
    }
    return result;
}

// A path with its root slash loses its dot segments; one without (news:...,
// mailto:...) is opaque and stays as it is.
std::string simplified(const std::string& path) {
    return !path.empty() && path[0] == '/' ? withoutDotSegments(path) : path;
}

// A relative path put in the place of the last segment of the base's path.
// Below a host without a path it gets the root; a base path without a root
// slash is opaque, and the relative path then stands alone.
std::string merged(const Parts& base, const std::string& relative) {
    if (base.hasHost && base.path.empty())
        return "/" + relative;
    if (base.path.empty() || base.path[0] != '/')
        return relative;
    return base.path.substr(0, base.path.rfind('/') + 1) + relative;
}

// The address a reference names when read against a base. The reference's
// scheme, when it is the base's own, counts as absent (so "http:g" against an
// http address is a relative path). `ownPath` tells whether the path is the
// reference's own absolute path, not merged with nor taken from the base.
Parts resolved(const Parts& r, const Parts& base, bool* ownPath) {
    Parts t;
    *ownPath = false;
    const bool ownScheme = r.hasAccess && !(base.hasAccess && r.access == base.access);
    t.hasAccess = r.hasAccess || base.hasAccess;
    t.access = r.hasAccess ? r.access : base.access;
    if (ownScheme || r.hasHost) {
        t.hasHost = r.hasHost;
        t.host = r.host;
        t.path = simplified(r.path);
        *ownPath = !r.path.empty();
        t.hasQuery = r.hasQuery;
        t.query = r.query;
    } else {
        t.hasHost = base.hasHost;
        t.host = base.host;
        if (r.path.empty()) {
            t.path = base.path;
            t.hasQuery = r.hasQuery || base.hasQuery;
            t.query = r.hasQuery ? r.query : base.query;
        } else {
            if (r.path[0] == '/') {
                t.path = simplified(r.path);
                *ownPath = true;
            } else {
                t.path = simplified(merged(base, r.path));
            }
            t.hasQuery = r.hasQuery;
            t.query = r.query;
        }
    }
    t.hasAnchor = r.hasAnchor;
    t.anchor = r.anchor;
    return t;
}

// The parts of `t` named by `wanted`.
std::string joined(const Parts& t, bool ownPath, int wanted) {
    const bool punctuation = (wanted & WANT_PUNCTUATION) != 0;
    std::string result;
    if ((wanted & WANT_ACCESS) && t.hasAccess) {
        result += t.access;
        if (punctuation)
            result += ':';
    }
    if ((wanted & WANT_HOST) && t.hasHost) {
        if (punctuation)
            result += "//";
        result += t.host;
    }
    if (wanted & WANT_PATH) {
        // An empty path is the root.
        std::string path = t.path.empty() ? "/" : t.path;
        // Without punctuation an address's own absolute path comes without
        // its leading "/".
        if (!punctuation && ownPath && path[0] == '/')
            path.erase(0, 1);
        result += path;
        if (t.hasQuery)
            result += "?" + t.query;
    }
    if ((wanted & WANT_ANCHOR) && t.hasAnchor) {
        if (punctuation)
            result += '#';
        result += t.anchor;
    }
    return result;
}

char* copyOf(const std::string& text) {
    std::size_t size = text.size() + 1;
    auto* copy = static_cast<char*>(WinMalloc(static_cast<DWORD>(size), "htparse", __LINE__));
    if (copy)
        std::memcpy(copy, text.c_str(), size);
    return copy;
}

// Where the path of `filename` begins: after "scheme:" and after a
// "//host"; the end of the text when a host has no path.
std::size_t pathStart(const std::string& filename) {
    std::size_t start = 0;
    std::size_t colon = filename.find_first_of(":/?#");
    if (colon != std::string::npos && filename[colon] == ':')
        start = colon + 1;
    if (filename.compare(start, 2, "//") == 0) {
        std::size_t end = filename.find_first_of("/?#", start + 2);
        start = end == std::string::npos ? filename.size() : end;
    }
    return start;
}

} // namespace

char* HTParse(const char* aName, const char* relatedName, int wanted) {
    bool ownPath = false;
    Parts t = resolved(scan(aName), scan(relatedName), &ownPath);
    char* result = copyOf(joined(t, ownPath, wanted));
    if (!result)
        TraceOutOfMemory("htparse", "HTParse");
    return result;
}

std::string HTParseParts(const char* address, int wanted) {
    char* part = HTParse(address, "", wanted);
    std::string s = part ? part : "";
    WinFree(part);
    return s;
}

std::string HTParseHost(const char* address) {
    std::string host = HTParseParts(address, WANT_HOST);
    std::size_t at = host.rfind('@');
    return at == std::string::npos ? host : host.substr(at + 1);
}

void HTSimplify(char* filename) {
    if (!filename)
        return;
    std::string text = filename;
    std::size_t start = pathStart(text);
    std::size_t end = text.find_first_of("?#", start);
    if (end == std::string::npos)
        end = text.size();
    std::string path = withoutDotSegments(text.substr(start, end - start));
    // Never longer than before: the result fits in place.
    std::string result = text.substr(0, start) + path + text.substr(end);
    VELTRA_ASSERT(result.size() <= text.size());
    std::memcpy(filename, result.c_str(), result.size() + 1);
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
    std::size_t start = 0;
    std::size_t colon = a.find_first_of(":/?#");
    if (colon != std::string::npos && a[colon] == ':')
        start = colon + 1;
    if (a.compare(start, 2, "//") != 0)
        return a;
    std::size_t hostStart = start + 2;
    std::size_t hostEnd = a.find_first_of("/?#", hostStart);
    if (hostEnd == std::string::npos)
        hostEnd = a.size();
    if (hostEnd == hostStart)
        return a;
    std::size_t at = a.rfind('@', hostEnd - 1);
    if (at == std::string::npos || at < hostStart)
        return a;
    std::size_t passwordStart = a.find(':', hostStart);
    if (passwordStart < at)
        a.erase(passwordStart, at - passwordStart);
    else
        a.erase(hostStart, at + 1 - hostStart);
    return a;
}

std::string HTTraceAddress(const char* address) {
    return TraceText(HTWithoutPassword(address).c_str());
}

void HTAppendEscaped(std::string& out, unsigned char c) {
    static const char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 15];
}
