// Profile files: sections in brackets, one key=value per line.
//
// A file named without a directory lies in the Windows directory and is found
// there ignoring letter case. Section and key names match without case; values
// are trimmed (and lose one pair of enclosing double quotes) and are cut to the
// caller's buffer. Every read sees the file as it is now: reads come from a
// parsed copy of the file, parsed again when the file's size, time stamp or
// inode shows it changed. Every write is made at once (and updates the copy),
// refuses names or values holding CR or LF, keeps the file's mode and
// replaces no file that its owner made read-only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/types.h"

// With a null key, lists the section's keys; with a null section, the section
// names; each name ends in a zero and the list in a second zero. Returns the
// number of characters stored, not counting the last zero.
DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, DWORD size,
                              LPCSTR file);
// The value read as a decimal integer (with an optional '-'); 0 when it holds
// no digits, `def` when the key is missing. A value beyond the range of int
// gives the nearest end of that range.
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int def, LPCSTR file);
// A null value removes the key; a null key removes the section.
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
// Keys and their values, in the order they are written.
using ProfileEntries = std::vector<std::pair<std::string, std::string>>;
// Sets every key of `entries` in `section` with one write of the file: all of
// them are written, or (when the write fails, or a name or value is refused)
// none, and the file is left as it was.
BOOL WritePrivateProfileKeys(LPCSTR section, const ProfileEntries& entries, LPCSTR file);

// The application's own profile: the file named after the executable, its
// title with ".INI" (for wveltra: "wveltra.INI", the same file as wveltra.ini).
UINT GetAppProfileInt(LPCSTR section, LPCSTR key, int def);
std::string GetAppProfileString(LPCSTR section, LPCSTR key, LPCSTR def);
BOOL WriteAppProfileInt(LPCSTR section, LPCSTR key, int value);
BOOL WriteAppProfileString(LPCSTR section, LPCSTR key, LPCSTR value);
BOOL WriteAppProfileKeys(LPCSTR section, const ProfileEntries& entries);

namespace platform {

std::string AppProfileName();
// The path a profile name stands for.
std::string ProfilePath(const char* file);

} // namespace platform
