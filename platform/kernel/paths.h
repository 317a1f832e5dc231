// Where the browser's files live: the Windows directory (its settings folder)
// and the mapping of the browser's DOS paths onto POSIX ones.
#pragma once

#include <string>

#include "platform/kernel/types.h"

// Copies the Windows directory into buf (cut to size); returns its full length.
UINT GetWindowsDirectory(LPSTR buf, UINT size);

namespace platform {

// $VELTRA_HOME if set, else $XDG_CONFIG_HOME/veltra, else ~/.config/veltra.
std::string WindowsDirectory();
// Makes the Windows directory (and its parents) when missing; true when it exists.
bool EnsureWindowsDirectory();
// "C:\dir\x.txt" -> "/dir/x.txt": backslashes become slashes and a drive
// letter names the root. POSIX paths pass unchanged.
std::string PosixPath(const char* dosPath);
// Finds `name` in directory `dir` ignoring letter case; returns the path of the
// existing entry, or dir/name when there is none.
std::string FindNoCase(const std::string& dir, const std::string& name);

} // namespace platform
