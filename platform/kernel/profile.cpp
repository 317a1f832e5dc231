#include "platform/kernel/profile.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/kernel/ascii.h"
#include "platform/kernel/decimal.h"
#include "platform/kernel/format.h"
#include "platform/kernel/paths.h"
#include "platform/testing/profile.h"

namespace {

std::optional<std::string>& appProfileOverride() {
    static std::optional<std::string> name;
    return name;
}

unsigned long profileOpens = 0;

std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::string lowerAscii(std::string s) {
    for (char& c : s)
        c = toAsciiLower(c);
    return s;
}

bool sameName(const std::string& a, const char* b) {
    return lowerAscii(a) == lowerAscii(b);
}

// One line of a profile file, kept as written so that a write changes only
// the lines it must.
struct Line {
    std::string text;
    enum Kind { Other, Section, Entry } kind = Other;
    std::string name; // the section's or the key's name
    std::string value;
};

Line makeLine(std::string text, Line::Kind kind = Line::Other, std::string name = {},
              std::string value = {}) {
    Line line;
    line.text = std::move(text);
    line.kind = kind;
    line.name = std::move(name);
    line.value = std::move(value);
    return line;
}

Line parseLine(std::string text) {
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    Line line;
    line.text = text;
    std::string t = trim(text);
    if (!t.empty() && t[0] == '[') {
        std::size_t close = t.find(']');
        line.kind = Line::Section;
        line.name = trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    } else if (!t.empty() && t[0] != ';') {
        std::size_t eq = t.find('=');
        if (eq != std::string::npos) {
            line.kind = Line::Entry;
            line.name = trim(t.substr(0, eq));
            line.value = trim(t.substr(eq + 1));
            if (line.value.size() >= 2 && line.value.front() == '"' && line.value.back() == '"')
                line.value = line.value.substr(1, line.value.size() - 2);
        }
    }
    return line;
}

std::vector<Line> parseLines(const std::string& all) {
    std::vector<Line> lines;
    std::size_t at = 0;
    while (at < all.size()) {
        std::size_t end = all.find('\n', at);
        if (end == std::string::npos)
            end = all.size();
        lines.push_back(parseLine(all.substr(at, end - at)));
        at = end + 1;
    }
    return lines;
}

// What tells one state of a file from another without reading it.
struct FileState {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    mode_t mode = 0;

    bool operator==(const FileState& o) const {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

FileState stateOf(const struct stat& st) {
    FileState s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    s.mode = st.st_mode;
    return s;
}

// Only regular files are read: anything else (missing, a folder, a FIFO that
// would block) reads as an empty file.
FileState currentState(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return stateOf(st);
}

// A file changed so shortly before it was read that a later change could keep
// its time stamp is read again at the next read: its copy is not trusted.
// Stamps advance by clock ticks of at most 10 ms, and lag the clock by at most
// one tick; a stamp without nanoseconds comes from a file system that keeps
// whole seconds (or two, on some).
bool changedJustBefore(const timespec& mtime, const timespec& readAt) {
    const long long grainNs = mtime.tv_nsec == 0 ? 2000000000LL : 50000000LL;
    long long diff = static_cast<long long>(readAt.tv_sec - mtime.tv_sec) * 1000000000LL +
                     (readAt.tv_nsec - mtime.tv_nsec);
    return diff < grainNs;
}

// The parsed copy of one profile file, with its keys found by name.
struct Copy {
    FileState state;
    bool trusted = false;
    std::vector<Line> lines;
    // lower-case section, LF, lower-case key -> the first line holding it
    std::unordered_map<std::string, std::size_t> index;

    void take(std::vector<Line> parsed, const FileState& from, bool trust) {
        lines = std::move(parsed);
        state = from;
        trusted = trust;
        index.clear();
        std::string section;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].kind == Line::Section)
                section = lowerAscii(lines[i].name);
            else if (lines[i].kind == Line::Entry)
                index.emplace(section + '\n' + lowerAscii(lines[i].name), i);
        }
    }
};

std::map<std::string, Copy>& copies() {
    static std::map<std::string, Copy> all;
    return all;
}

timespec now() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

void readInto(Copy& copy, const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0) {
        copy.take({}, {}, true);
        return;
    }
    ++profileOpens;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        copy.take({}, {}, true);
        return;
    }
    timespec readAt = now();
    std::string all;
    char chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        all.append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    FileState state = stateOf(st);
    copy.take(parseLines(all), state, !changedJustBefore(state.mtime, readAt));
}

// The copy of the file as it is now: parsed again only when the file changed
// (or its copy was not trusted).
Copy& current(const std::string& path) {
    std::map<std::string, Copy>& all = copies();
    auto it = all.find(path);
    if (it == all.end()) {
        if (all.size() >= 16)
            all.clear(); // tests make many folders; a program reads one or two files
        it = all.emplace(path, Copy{}).first;
        readInto(it->second, path);
        return it->second;
    }
    Copy& copy = it->second;
    FileState state = currentState(path);
    if (!copy.trusted || !(state == copy.state)) {
        if (!state.exists)
            copy.take({}, {}, true);
        else
            readInto(copy, path);
    }
    return copy;
}

// The value of section/key, or nothing when the key is missing.
const std::string* findValue(const Copy& copy, const char* section, const char* key) {
    auto it = copy.index.find(lowerAscii(section) + '\n' + lowerAscii(key));
    return it == copy.index.end() ? nullptr : &copy.lines[it->second].value;
}

DWORD copyOut(const std::string& s, LPSTR buf, DWORD size) {
    DWORD n = s.size() < size - 1 ? static_cast<DWORD>(s.size()) : size - 1;
    std::memcpy(buf, s.data(), n);
    buf[n] = '\0';
    return n;
}

// Names joined with zeros and ended by a second zero, cut to the buffer.
DWORD copyList(const std::vector<std::string>& names, LPSTR buf, DWORD size) {
    std::string all;
    for (const std::string& n : names) {
        all += n;
        all += '\0';
    }
    if (size < 2) {
        buf[0] = '\0';
        return 0;
    }
    DWORD n = all.size() < size - 1 ? static_cast<DWORD>(all.size()) : size - 2;
    std::memcpy(buf, all.data(), n);
    buf[n] = '\0';
    if (n == size - 2)
        buf[n + 1] = '\0';
    return n;
}

bool unsafeText(const char* s) {
    return s && std::strpbrk(s, "\r\n") != nullptr;
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The side file beside `path`, made afresh: never an existing file, never
// through a symbolic link. A leftover of an earlier write (a file or a link)
// is removed once, not written through.
int createSideFile(const std::string& side) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(side.c_str(), flags, 0666);
    if (fd < 0 && errno == EEXIST && unlink(side.c_str()) == 0)
        fd = open(side.c_str(), flags, 0666);
    return fd;
}

// Writes the lines to a side file and puts it in place of the old file, whose
// mode it keeps. A file its owner made read-only is not replaced; a write that
// fails removes the side file and leaves the old file as it was.
bool writeLines(const std::string& path, const std::vector<Line>& lines) {
    FileState old = currentState(path);
    if (old.exists && !(old.mode & S_IWUSR))
        return false;
    std::string text;
    for (const Line& line : lines) {
        text += line.text;
        text += "\r\n";
    }
    std::string side = path + ".new";
    int fd = createSideFile(side);
    if (fd < 0)
        return false;
    bool ok = (!old.exists || fchmod(fd, old.mode & 07777) == 0) && writeAll(fd, text);
    ok = close(fd) == 0 && ok;
    if (!ok || std::rename(side.c_str(), path.c_str()) != 0) {
        unlink(side.c_str());
        return false;
    }
    // The copy becomes what was just written. It is trusted at once: the file
    // is a new one (a new inode), so another program's change shows in its
    // inode, its size or, after the next clock tick, its time stamp.
    FileState written = currentState(path);
    copies()[path].take(parseLines(text), written, written.exists);
    return true;
}

bool writable(LPCSTR section, LPCSTR key, LPCSTR value) {
    return section && *section && !unsafeText(section) && !unsafeText(key) && !unsafeText(value) &&
           !std::strchr(section, ']') && !(key && (std::strchr(key, '=') || trim(key).empty()));
}

// The file's lines with one change made: `key` of `section` set to `value`
// (a null value removes the key, a null key the section). False when the
// section to remove from is not there, so nothing is to be written.
bool editLines(std::vector<Line>& lines, LPCSTR section, LPCSTR key, LPCSTR value) {
    // Find the section: its header and the line behind its last entry.
    std::size_t header = lines.size(), end = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != Line::Section)
            continue;
        if (header != lines.size()) {
            end = i;
            break;
        }
        if (sameName(lines[i].name, section))
            header = i;
    }
    if (header == lines.size()) {
        if (!key || !value)
            return false; // nothing to remove
        if (!lines.empty() && !trim(lines.back().text).empty())
            lines.push_back(makeLine(""));
        lines.push_back(makeLine(std::string("[") + section + "]", Line::Section, section));
        lines.push_back(makeLine(trim(key) + "=" + value, Line::Entry, trim(key), value));
        return true;
    }
    if (!key) {
        lines.erase(lines.begin() + header, lines.begin() + end);
        return true;
    }
    std::size_t last = header;
    for (std::size_t i = header + 1; i < end; ++i) {
        if (lines[i].kind != Line::Entry)
            continue;
        if (sameName(lines[i].name, key)) {
            if (value) {
                lines[i].text = lines[i].name + "=" + value;
                lines[i].value = value;
            } else {
                lines.erase(lines.begin() + i);
            }
            return true;
        }
        last = i;
    }
    if (value)
        lines.insert(lines.begin() + last + 1,
                     makeLine(trim(key) + "=" + value, Line::Entry, trim(key), value));
    return true;
}

// The path of `file` for a write, making the Windows directory for a bare
// name; empty when it cannot be made.
std::string pathForWrite(LPCSTR file) {
    bool bareName = !file || (!std::strchr(file, '/') && !std::strchr(file, '\\'));
    if (bareName && !platform::EnsureWindowsDirectory())
        return std::string();
    return platform::ProfilePath(file);
}

} // namespace

DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, DWORD size,
                              LPCSTR file) {
    if (!buf || size == 0)
        return 0;
    const Copy& copy = current(platform::ProfilePath(file));
    if (!section) {
        std::vector<std::string> names;
        for (const Line& line : copy.lines)
            if (line.kind == Line::Section)
                names.push_back(line.name);
        return copyList(names, buf, size);
    }
    if (!key) {
        std::vector<std::string> names;
        bool inSection = false;
        for (const Line& line : copy.lines) {
            if (line.kind == Line::Section)
                inSection = sameName(line.name, section);
            else if (inSection && line.kind == Line::Entry)
                names.push_back(line.name);
        }
        return copyList(names, buf, size);
    }
    const std::string* value = findValue(copy, section, key);
    return copyOut(value ? *value : trim(def ? def : ""), buf, size);
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int def, LPCSTR file) {
    if (!section || !key)
        return static_cast<UINT>(def);
    const std::string* value = findValue(current(platform::ProfilePath(file)), section, key);
    if (!value)
        return static_cast<UINT>(def);
    const char* p = value->c_str();
    bool negative = *p == '-';
    if (negative)
        ++p;
    long long n = 0;
    readDecimal(p, 1LL << 32, &n);
    if (negative)
        n = -n;
    if (n > INT_MAX)
        n = INT_MAX;
    if (n < INT_MIN)
        n = INT_MIN;
    return static_cast<UINT>(static_cast<int>(n));
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    if (!writable(section, key, value))
        return FALSE;
    std::string path = pathForWrite(file);
    if (path.empty())
        return FALSE;
    std::vector<Line> lines = current(path).lines;
    if (!editLines(lines, section, key, value))
        return TRUE;
    return writeLines(path, lines) ? TRUE : FALSE;
}

BOOL WritePrivateProfileKeys(LPCSTR section, const ProfileEntries& entries, LPCSTR file) {
    for (const auto& [key, value] : entries)
        if (!writable(section, key.c_str(), value.c_str()))
            return FALSE;
    std::string path = pathForWrite(file);
    if (path.empty())
        return FALSE;
    std::vector<Line> lines = current(path).lines;
    for (const auto& [key, value] : entries)
        editLines(lines, section, key.c_str(), value.c_str());
    return writeLines(path, lines) ? TRUE : FALSE;
}

UINT GetAppProfileInt(LPCSTR section, LPCSTR key, int def) {
    return GetPrivateProfileInt(section, key, def, platform::AppProfileName().c_str());
}

std::string GetAppProfileString(LPCSTR section, LPCSTR key, LPCSTR def) {
    char buf[4096];
    GetPrivateProfileString(section, key, def, buf, sizeof buf, platform::AppProfileName().c_str());
    return buf;
}

BOOL WriteAppProfileInt(LPCSTR section, LPCSTR key, int value) {
    char text[16];
    wsprintf(text, "%d", value);
    return WritePrivateProfileString(section, key, text, platform::AppProfileName().c_str());
}

BOOL WriteAppProfileString(LPCSTR section, LPCSTR key, LPCSTR value) {
    return WritePrivateProfileString(section, key, value, platform::AppProfileName().c_str());
}

BOOL WriteAppProfileKeys(LPCSTR section, const ProfileEntries& entries) {
    return WritePrivateProfileKeys(section, entries, platform::AppProfileName().c_str());
}

namespace platform {

std::string AppProfileName() {
    if (appProfileOverride())
        return *appProfileOverride();
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string title = "wveltra";
    if (n > 0) {
        exe[n] = '\0';
        const char* slash = std::strrchr(exe, '/');
        title = slash ? slash + 1 : exe;
        std::size_t dot = title.rfind('.');
        if (dot != std::string::npos && dot > 0)
            title.erase(dot);
    }
    return title + ".INI";
}

unsigned long ProfileFileOpens() {
    return profileOpens;
}

void SetAppProfileName(const char* name) {
    if (name)
        appProfileOverride() = std::string(name);
    else
        appProfileOverride().reset();
}

std::string ProfilePath(const char* file) {
    std::string name = file ? file : "";
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return PosixPath(name.c_str());
    return FindNoCase(WindowsDirectory(), name);
}

} // namespace platform
