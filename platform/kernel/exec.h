// Starting other programs: the command line is split into arguments (blanks
// separate, double quotes group) and the program is started directly, never
// through a shell.
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/types.h"

constexpr UINT SW_HIDE = 0;
constexpr UINT SW_SHOWNORMAL = 1;
constexpr UINT SW_SHOW = 5;

// Result codes below 32 are failures:
constexpr UINT EXEC_OUT_OF_MEMORY = 0;   // the process could not be made
constexpr UINT EXEC_NOT_FOUND = 2;       // no such program
constexpr UINT EXEC_PATH_NOT_FOUND = 3;  // its folder does not exist
constexpr UINT EXEC_INVALID_FORMAT = 11; // the file is no program
constexpr UINT EXEC_NOT_EXECUTABLE = 30; // not allowed to run it
constexpr UINT EXEC_START_FAILED = 31;   // it could not be started otherwise
constexpr UINT EXEC_STARTED = 33;        // the program runs

UINT WinExec(LPCSTR commandLine, UINT show);

namespace platform {

std::vector<std::string> SplitCommandLine(const char* commandLine);

} // namespace platform
