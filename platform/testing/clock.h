// The local clock for tests.
#pragma once

namespace platform {

// From now on LocalTimeText gives this local time (month 1 to 12); the day of
// the week follows from the date. ClearClock returns to the real clock.
void SetClock(int year, int month, int day, int hour, int minute, int second);
void ClearClock();

} // namespace platform
