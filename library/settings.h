// The settings file and the rules for reading its values: yes/no switches
// and integers held to the range of their kind.
#pragma once

#include "platform/kernel/types.h"

// The settings file, opened by this bare name: it lies in the Windows directory.
inline constexpr char kIniFile[] = "wveltra.ini";

// Yes/no settings: "yes", "true", "on" and "1" are on; "no", "false", "off",
// "none", "0" and an empty text are off (letter case ignored); any other text
// is on when it has 3 or 4 characters.
int ProfileSwitchOn(const char* text);
// Reads a yes/no key of wveltra.ini into a buffer of `bufSize` bytes.
int ReadProfileSwitch(const char* section, const char* key, const char* def, int bufSize);

// The kinds of integer settings. A value read is held to the range of its
// kind, so that the sums and products the layout makes of them stay in 32 bits.
enum class SettingKind {
    Distance,    // pixels of space or indent: 0 to 1000
    FontSize,    // a font's height or width: -1000 to 1000
    FontWeight,  // 0 to 1000
    Escapement,  // tenths of a degree: -3600 to 3600
    WindowPlace, // the main window's left or top: -16384 to 16384
    WindowSize,  // the main window's width or height: 0 to 8192
};
// `value` as the profile reader returns it, taken as a signed int and held to
// the range of `kind`.
int ClampSetting(SettingKind kind, UINT value);
// Reads an integer key of wveltra.ini. A value read is held to the range of
// `kind`; the caller's default, also when the file holds that same value, is
// returned as given.
int ReadProfileInt(const char* section, const char* key, int def, SettingKind kind);

// Tells the user, in one box over `owner` with `caption`, that the settings
// file `file` (a name as the profile writer takes it) could not be written
// and is left as it was.
void ShowSettingsNotSaved(HWND owner, const char* caption, const char* file);
