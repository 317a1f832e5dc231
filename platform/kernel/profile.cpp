#include "platform/kernel/profile.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/kernel/decimal.h"
#include "platform/kernel/format.h"
#include "platform/kernel/paths.h"
#include "platform/testing/profile.h"

namespace {

std::optional<std::string>& appProfileOverride() {
    static std::optional<std::string> name;
    return name;
}

std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool sameName(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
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

std::vector<Line> readLines(const std::string& path) {
    std::vector<Line> lines;
    std::ifstream in(path, std::ios::binary);
    std::string text;
    while (std::getline(in, text)) {
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        Line line;
        line.text = text;
        std::string t = trim(text);
        if (!t.empty() && t[0] == '[') {
            std::size_t close = t.find(']');
            line.kind = Line::Section;
            line.name =
                trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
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
        lines.push_back(std::move(line));
    }
    return lines;
}

// The value of section/key, or nothing when the key is missing.
std::optional<std::string> findValue(const std::vector<Line>& lines, const char* section,
                                     const char* key) {
    bool inSection = false;
    for (const Line& line : lines) {
        if (line.kind == Line::Section)
            inSection = sameName(line.name, section);
        else if (inSection && line.kind == Line::Entry && sameName(line.name, key))
            return line.value;
    }
    return std::nullopt;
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

bool writeLines(const std::string& path, const std::vector<Line>& lines) {
    std::string tmp = path + ".new";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        for (const Line& line : lines)
            out << line.text << "\r\n";
        if (!out.flush())
            return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

} // namespace

DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, DWORD size,
                              LPCSTR file) {
    if (!buf || size == 0)
        return 0;
    std::vector<Line> lines = readLines(platform::ProfilePath(file));
    if (!section) {
        std::vector<std::string> names;
        for (const Line& line : lines)
            if (line.kind == Line::Section)
                names.push_back(line.name);
        return copyList(names, buf, size);
    }
    if (!key) {
        std::vector<std::string> names;
        bool inSection = false;
        for (const Line& line : lines) {
            if (line.kind == Line::Section)
                inSection = sameName(line.name, section);
            else if (inSection && line.kind == Line::Entry)
                names.push_back(line.name);
        }
        return copyList(names, buf, size);
    }
    std::optional<std::string> value = findValue(lines, section, key);
    return copyOut(value ? *value : trim(def ? def : ""), buf, size);
}

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int def, LPCSTR file) {
    if (!section || !key)
        return static_cast<UINT>(def);
    std::optional<std::string> value =
        findValue(readLines(platform::ProfilePath(file)), section, key);
    if (!value)
        return static_cast<UINT>(def);
    const char* p = value->c_str();
    bool negative = *p == '-';
    if (negative)
        ++p;
    long long n = 0;
    readDecimal(p, 0xFFFFFFFFll, &n);
    if (n > 0xFFFFFFFFll)
        n = 0xFFFFFFFFll;
    return static_cast<UINT>(negative ? -n : n);
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    if (!section || !*section || unsafeText(section) || unsafeText(key) || unsafeText(value) ||
        std::strchr(section, ']') || (key && (std::strchr(key, '=') || trim(key).empty())))
        return FALSE;
    bool bareName = !file || (!std::strchr(file, '/') && !std::strchr(file, '\\'));
    if (bareName && !platform::EnsureWindowsDirectory())
        return FALSE;
    std::string path = platform::ProfilePath(file);
    std::vector<Line> lines = readLines(path);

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
            return TRUE; // nothing to remove
        if (!lines.empty() && !trim(lines.back().text).empty())
            lines.push_back(makeLine(""));
        lines.push_back(makeLine(std::string("[") + section + "]", Line::Section, section));
        lines.push_back(makeLine(trim(key) + "=" + value, Line::Entry, trim(key), value));
        return writeLines(path, lines) ? TRUE : FALSE;
    }
    if (!key) {
        lines.erase(lines.begin() + header, lines.begin() + end);
        return writeLines(path, lines) ? TRUE : FALSE;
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
            return writeLines(path, lines) ? TRUE : FALSE;
        }
        last = i;
    }
    if (value)
        lines.insert(lines.begin() + last + 1,
                     makeLine(trim(key) + "=" + value, Line::Entry, trim(key), value));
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
