// The local clock, as the run-time library's time and ctime give it.
#pragma once

#include <string>

#include "platform/kernel/types.h"

// Milliseconds since an arbitrary start, on a clock that never goes back;
// the count wraps after about 49 days, so callers compare differences.
DWORD GetTickCount();

namespace platform {

// The local time in the 24-character form of the run-time library, without
// its line end: day of the week, month, day of the month (two characters, a
// leading blank for 1 to 9), hh:mm:ss and the four-digit year, separated by
// single blanks, as in "Sat Jun  5 09:03:07 1993". English names, whatever
// the locale.
std::string LocalTimeText();

} // namespace platform
