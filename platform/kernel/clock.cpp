/*
 * Supplies a millisecond tick count and the local time as text. The two draw on different clocks:
 * ticks come from the steady clock, while the text comes from the system time unless SetClock has
 * stored a time, which then stands still until ClearClock removes it.
 */
#include "platform/kernel/clock.h"

#include <chrono>
#include <ctime>
#include <optional>

#include "platform/kernel/format.h"
#include "platform/testing/clock.h"

namespace {

// A local static is built on its first use, so the clock can be set or read even while other
// static objects are being initialised.
std::optional<std::tm>& fixedClock() {
    static std::optional<std::tm> fixed;
    return fixed;
}

std::tm localNow() {
    if (fixedClock())
        return *fixedClock();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

} // namespace

DWORD GetTickCount() {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

namespace platform {

std::string LocalTimeText() {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm t = localNow();
    // An index outside its table falls back to the first name, so no read goes past either array.
    int day = t.tm_wday >= 0 && t.tm_wday < 7 ? t.tm_wday : 0;
    int month = t.tm_mon >= 0 && t.tm_mon < 12 ? t.tm_mon : 0;
    char text[32];
    wsprintf(text, "%ls %ls %2d %02d:%02d:%02d %d", kDays[day], kMonths[month], t.tm_mday,
             t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
    return text;
}

void SetClock(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    // mktime normalises what it is given, so it works on a copy; only the weekday is taken back.
    std::tm normal = t;
    // mktime gives the day of the week; the fields stay as given.
    std::mktime(&normal);
    t.tm_wday = normal.tm_wday;
    fixedClock() = t;
}

void ClearClock() {
    fixedClock().reset();
}

} // namespace platform
