/*
 * Turns what the settings file holds into values the program can use. ReadProfileSwitch fetches
 * text and leaves its meaning to ProfileSwitchOn, while ReadProfileInt passes a number that
 * differs from the default through ClampSetting. A failed save is reported to the user in a
 * message box.
 */
#include "library/settings.h"

#include <cstring>
#include <string>

#include "library/htstring.h"
#include "platform/kernel/profile.h"
#include "platform/user/msgbox.h"

int ProfileSwitchOn(const char* text) {
    if (!text)
        return 0;
    static const char* const on[] = {"yes", "true", "on", "1"};
    static const char* const off[] = {"no", "false", "off", "none", "0", ""};
    for (const char* word : on)
        if (strcasecomp(text, word) == 0)
            return 1;
    for (const char* word : off)
        if (strcasecomp(text, word) == 0)
            return 0;
    // Both lists come first because length alone would turn "none" and "off" on; of the words in
    // neither list, "auto" is on and "maybe" is off.
    std::size_t len = std::strlen(text);
    return len == 3 || len == 4;
}

int ReadProfileSwitch(const char* section, const char* key, const char* def, int bufSize) {
    char buf[256];
    DWORD size = bufSize > 0 && bufSize < 256 ? static_cast<DWORD>(bufSize) : 256;
    GetPrivateProfileString(section, key, def, buf, size, kIniFile);
    return ProfileSwitchOn(buf);
}

int ClampSetting(SettingKind kind, UINT value) {
    struct Range {
        int low, high;
    };
    // The rows stand in the order of SettingKind, whose value is the index.
    static const Range ranges[] = {
        {0, 1000}, {-1000, 1000}, {0, 1000}, {-3600, 3600}, {-16384, 16384}, {0, 8192},
    };
    const Range& r = ranges[static_cast<int>(kind)];
    int v = static_cast<int>(value);
    return v < r.low ? r.low : v > r.high ? r.high : v;
}

int ReadProfileInt(const char* section, const char* key, int def, SettingKind kind) {
    auto value = static_cast<int>(GetPrivateProfileInt(section, key, def, kIniFile));
    // With Distance and a default of -1, a missing key gives -1, but a stored -5 gives 0.
    return value == def ? def : ClampSetting(kind, static_cast<UINT>(value));
}

void ShowSettingsNotSaved(HWND owner, const char* caption, const char* file) {
    std::string text = "The settings could not be saved in " + platform::ProfilePath(file) +
                       ". The file is left as it was.";
    MessageBox(owner, text.c_str(), caption, MB_ICONEXCLAMATION | MB_OK);
}
