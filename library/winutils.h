// The allocator every part of the browser uses, tracing, line routines over
// raw file handles, a bounded comparison, starting commands, and the library's
// clean-up at exit.
#pragma once

#include <string>
#include <type_traits>

#include "platform/kernel/types.h"

// The settings file, opened by this bare name: it lies in the Windows directory.
inline constexpr char kIniFile[] = "wveltra.ini";

// Keeps the table of live blocks while on; set once by the main frame.
extern int iMemDebug;
// The one trace switch, toggled by the debugging command.
extern int WWW_TraceFlag;

// `file` is the caller's unit (its source file's name), `linenum` its line.
void* WinMalloc(DWORD dwSize, const char* file, int linenum);
void* WinCalloc(DWORD dwCount, DWORD dwSize, const char* file, int linenum);
void* WinRealloc(void* vfp, DWORD new_size);
void WinFree(void* vfp);

// Writes the leak report memdebug.txt into the Windows directory; 1 when done.
int showMemBlocks();

// Formats into 256 bytes and writes the text to the debugger output.
void TraceOutput(const char* sz, ...);

// TraceOutput while the trace switch is on, nothing while it is off. The
// arguments are built either way: one that costs something to build (a new
// string, a lookup) belongs under an explicit test of WWW_TraceFlag instead.
template <typename... Args> void Trace(const char* sz, Args... args) {
    static_assert((std::is_scalar_v<Args> && ...), "a trace value is a number or a pointer");
    if (WWW_TraceFlag)
        TraceOutput(sz, args...);
}

// Text from outside (a page's title or addresses) as a trace line may carry
// it: each control character (0x00 to 0x1F, and 0x7F) becomes \xHH.
std::string TraceText(const char* text);

// The out-of-memory line, written whatever the trace switch holds: `unit` is
// the caller's source file, `what` its function or a description of the
// allocation.
void TraceOutOfMemory(const char* unit, const char* what);
// While a load runs only its first out-of-memory line is written: one limit
// reached fails every allocation after it, byte after byte. The access manager
// marks where a load begins and ends.
void BeginLoadOutOfMemory();
void EndLoadOutOfMemory();

char* _lgets(char* buf, int n, HFILE fp);
int _lputc(int i, HFILE hf);
int _lputs(const char* s, HFILE hf);
int _lflush(HFILE fp);
int _lprintf(HFILE hf, const char* sz, ...);

int lstrncmp(const char* str1, const char* str2, int n);

// Starts an external program; on failure explains why in a message box.
int ExecuteCommand(const char* command);

// Releases the access library's global tables; called once at exit.
void libhtxMemoryCleanup();

// Yes/no settings: "yes", "true", "on" and "1" are on; "no", "false", "off",
// "none", "0" and an empty text are off (letter case ignored); any other text
// is on when it has 3 or 4 characters.
int ProfileSwitchOn(const char* text);
// Reads a yes/no key of wveltra.ini into a buffer of `bufSize` bytes.
int ReadProfileSwitch(const char* section, const char* key, const char* def, int bufSize);

// Tells the user, in one box over `owner` with `caption`, that the settings
// file `file` (a name as the profile writer takes it) could not be written
// and is left as it was.
void ShowSettingsNotSaved(HWND owner, const char* caption, const char* file);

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
