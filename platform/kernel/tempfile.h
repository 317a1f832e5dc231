// Temporary files, made exclusively inside a private folder (mode 0700) that
// is created on first use under $TMPDIR or /tmp.
#pragma once

#include <string>

#include "platform/kernel/types.h"

// Makes a new empty file named prefix + hex number + ".TMP" in the private
// folder and copies its path into `name` (at least 256 bytes). Returns the
// number, or 0 when no file could be made or the path does not fit.
UINT GetTempFileName(BYTE drive, LPCSTR prefix, UINT unique, LPSTR name);

namespace platform {

// The private folder, made on first use; empty when it cannot be made.
std::string PrivateTempDirectory();
// Removes the private folder with everything in it; the next use makes a new one.
void RemovePrivateTempDirectory();

} // namespace platform
