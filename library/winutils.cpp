/*
 * Hands out heap blocks, with an optional table of the live ones, and adds small helpers for trace
 * lines, file handles, starting programs and profile settings. A block is a global handle that
 * stays locked while the caller holds it, and a header in front leads from the caller's pointer
 * back to that handle. While iMemDebug is set, allocating, resizing and freeing also keep the rows
 * in hMemList up to date, and showMemBlocks writes them to a file.
 */
#include "library/winutils.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "library/htaccess.h"
#include "library/htanchor.h"
#include "library/htfile.h"
#include "library/htformat.h"
#include "library/html.h"
#include "library/htstring.h"
#include "library/htupcall.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/exec.h"
#include "platform/kernel/files.h"
#include "platform/kernel/format.h"
#include "platform/kernel/invariant.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/profile.h"
#include "platform/user/msgbox.h"

// While this is zero the three table functions report success and touch nothing. A block allocated
// then has no row, so freeing it after the switch is turned on gives a failure line in the trace,
// but the block is still freed.
int iMemDebug = 0;
int WWW_TraceFlag = 0;

namespace {

// The record in front of every block: it names the block's global handle.
struct alignas(16) BlockHeader {
    // WinRealloc and WinFree have only the caller's pointer and read the handle back from here.
    HGLOBAL handle;
};
// A header of exactly 16 bytes leaves the caller's part with the same 16-byte alignment as the
// header.
static_assert(sizeof(BlockHeader) == 16);
constexpr DWORD kHeader = sizeof(BlockHeader);

BlockHeader* headerOf(void* vfp) {
    return static_cast<BlockHeader*>(vfp) - 1;
}

// One row of the table of live blocks.
struct memBlock {
    // Null marks a free row.
    void* ptr;
    // Only the pointer is kept, so the name must live as long as the row, as a string literal
    // does.
    const char* file;
    short linenum;
    DWORD size;
};

HGLOBAL hMemList = nullptr;
DWORD dwNumBlocks = 0;
DWORD dwNumBlocksInArray = 0;

// The table's invariant: this equals dwNumBlocks, so a free row exists
// whenever dwNumBlocks is below dwNumBlocksInArray.
DWORD rowsInUse(const memBlock* rows) {
    DWORD n = 0;
    for (DWORD i = 0; i < dwNumBlocksInArray; ++i)
        if (rows[i].ptr)
            ++n;
    return n;
}

void traceFailure(const char* line) {
    Trace(line);
}

// Puts the block in the first free row. newBlock ignores the result, so a failure here loses the
// record and not the allocation.
int addMemBlock(void* ptr, const char* file, int linenum, DWORD size) {
    if (!iMemDebug)
        return 1;
    if (!hMemList) {
        // GHND zero-fills the memory, so each new row starts with a null ptr and counts as free.
        hMemList = GlobalAlloc(GHND, 200 * sizeof(memBlock));
        if (!hMemList) {
            traceFailure("addMemBlock failing (1).\r\n");
            return 0;
        }
        dwNumBlocksInArray = 200;
    }
    if (dwNumBlocks >= dwNumBlocksInArray) {
        // The table grows before it is locked, so that it can move. With 200 rows in use, the next
        // block raises the count to 300, and the added rows are zero-filled like the first ones.
        if (!GlobalReAlloc(hMemList, (dwNumBlocksInArray + 100) * sizeof(memBlock), GHND)) {
            traceFailure("addMemBlock failing (1).\r\n");
            return 0;
        }
        dwNumBlocksInArray += 100;
    }
    auto* rows = static_cast<memBlock*>(GlobalLock(hMemList));
    if (!rows) {
        traceFailure("addMemBlock failing (1).\r\n");
        return 0;
    }
    VELTRA_ASSERT(rowsInUse(rows) == dwNumBlocks);
    for (DWORD i = 0; i < dwNumBlocksInArray; ++i) {
        if (!rows[i].ptr) {
            rows[i] = memBlock{ptr, file, static_cast<short>(linenum), size};
            GlobalUnlock(hMemList);
            ++dwNumBlocks;
            return 1;
        }
    }
    GlobalUnlock(hMemList);
    traceFailure("addMemBlock failing (2).\r\n");
    return 0;
}

int removeMemBlock(void* ptr) {
    if (!iMemDebug)
        return 1;
    if (!ptr)
        return 0;
    if (!hMemList) {
        traceFailure("removeMemBlock failing (1).\r\n");
        return 0;
    }
    auto* rows = static_cast<memBlock*>(GlobalLock(hMemList));
    if (!rows) {
        traceFailure("removeMemBlock failing (2).\r\n");
        return 0;
    }
    VELTRA_ASSERT(rowsInUse(rows) == dwNumBlocks);
    for (DWORD i = 0; i < dwNumBlocksInArray; ++i) {
        if (rows[i].ptr == ptr) {
            // Clearing the row makes it free for a later addMemBlock. The other rows stay where
            // they are, so the table can have gaps.
            rows[i] = memBlock{};
            GlobalUnlock(hMemList);
            --dwNumBlocks;
            return 1;
        }
    }
    GlobalUnlock(hMemList);
    traceFailure("removeMemBlock failing (3).\r\n");
    return 0;
}

// Sets the row of `oldPtr` to the block's new address and size.
int changeMemBlock(void* oldPtr, void* newPtr, DWORD size) {
    if (!iMemDebug)
        return 1;
    if (!hMemList) {
        traceFailure("changeMemBlock failing (1).\r\n");
        return 0;
    }
    auto* rows = static_cast<memBlock*>(GlobalLock(hMemList));
    if (!rows) {
        traceFailure("changeMemBlock failing (2).\r\n");
        return 0;
    }
    for (DWORD i = 0; i < dwNumBlocksInArray; ++i) {
        if (rows[i].ptr == oldPtr) {
            // The block keeps its row, with the file and line of its first allocation, and
            // dwNumBlocks does not change.
            rows[i].ptr = newPtr;
            rows[i].size = size;
            GlobalUnlock(hMemList);
            return 1;
        }
    }
    GlobalUnlock(hMemList);
    traceFailure("changeMemBlock failing (3).\r\n");
    return 0;
}

void memoryProblem(const char* text) {
    MessageBox(nullptr, text, "winmem", MB_ICONEXCLAMATION | MB_OK);
}

// Shared by WinMalloc and WinCalloc. The lock taken here is kept, which holds the returned address
// in place until WinRealloc or WinFree. A size of 0 still gives a block, since the header needs
// room.
void* newBlock(DWORD dwSize, UINT flags, const char* file, int linenum) {
    // Keeps the sum below from wrapping: 0xFFFFFFF0 plus the 16 header bytes would come out as 0.
    if (dwSize > 0xFFFFFFFFu - kHeader)
        return nullptr;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | flags, dwSize + kHeader);
    if (!h)
        return nullptr;
    auto* header = static_cast<BlockHeader*>(GlobalLock(h));
    if (!header) {
        GlobalFree(h);
        return nullptr;
    }
    header->handle = h;
    void* vfp = header + 1;
    addMemBlock(vfp, file, linenum, dwSize);
    return vfp;
}

struct ErrorText {
    UINT code;
    const char* text;
};

const ErrorText kExecErrors[] = {
    {0, "System out of memory, executable is corrupt, or relocations are invalid."},
    {2, "Executable not found."},
    {3, "Path was not found."},
    {5, "Attempt was made to dynamically link to a task, or sharing or network-protection "
        "error."},
    {6, "Library required separate data segments for each task."},
    {8, "There is insufficient memory to start the application."},
    {10, "Windows version is incorrect."},
    {11, "Executable file is invalid- not a Windows application or error in the .EXE image."},
    {12, "Application was designed for a different operating system."},
    {13, "Application was designed for MS-DOS 4.0."},
    {14, "Type of executable file was unknown."},
    {15, "Real-mode application (developed for an earlier version of Windows)."},
    {16, "Second instance of an exe with multiple writeable data segments."},
    {19, "Compressed executable file - Must be decompressed before it can be loaded."},
    {20, "One of the Dynamic-Link Librarys required is corrupt."},
    {21, "Application requires Microsoft Windows 32-bit extensions."},
    {EXEC_NOT_EXECUTABLE, "Program is not executable."},
};

// A code without a row gets the general sentence, so the result is never null.
const char* execErrorText(UINT code) {
    for (const ErrorText& e : kExecErrors)
        if (e.code == code)
            return e.text;
    return "Program could not be started.";
}

} // namespace

void* WinMalloc(DWORD dwSize, const char* file, int linenum) {
    return newBlock(dwSize, 0, file, linenum);
}

void* WinCalloc(DWORD dwCount, DWORD dwSize, const char* file, int linenum) {
    // The product is formed in 64 bits so that an overflow can be seen: 0x10000 times 0x10000
    // would be 0 in 32 bits and lead to a block with no room.
    unsigned long long product = static_cast<unsigned long long>(dwCount) * dwSize;
    if (product > 0xFFFFFFFFull)
        return nullptr;
    return newBlock(static_cast<DWORD>(product), GMEM_ZEROINIT, file, linenum);
}

// Unlocks, resizes and locks again, so the block may move and the caller must go on with the
// returned pointer. Unlike realloc, a null pointer gives null and no new block. Bytes added by
// growing are not cleared.
void* WinRealloc(void* vfp, DWORD new_size) {
    if (!vfp || new_size > 0xFFFFFFFFu - kHeader)
        return nullptr;
    HGLOBAL h = headerOf(vfp)->handle;
    if (!h)
        return nullptr;
    // GlobalUnlock returns nonzero while locks remain. A block holds exactly one, so a nonzero
    // result means the lock count is out of step.
    if (GlobalUnlock(h))
        memoryProblem("Problem unlocking memory!");
    if (!GlobalReAlloc(h, new_size + kHeader, GMEM_MOVEABLE)) {
        GlobalLock(h); // the old block stays as it was, locked for its life
        return nullptr;
    }
    auto* header = static_cast<BlockHeader*>(GlobalLock(h));
    if (!header) {
        // The resized block has no address to return, so its row and handle are released here and
        // vfp is no longer valid.
        removeMemBlock(vfp);
        GlobalFree(h);
        return nullptr;
    }
    header->handle = h;
    void* moved = header + 1;
    changeMemBlock(vfp, moved, new_size);
    return moved;
}

void WinFree(void* vfp) {
    if (!vfp)
        return;
    removeMemBlock(vfp);
    // The handle lies inside the block itself, so it must be read before the block is unlocked and
    // freed.
    HGLOBAL h = headerOf(vfp)->handle;
    if (!h)
        return;
    if (GlobalUnlock(h))
        memoryProblem("Problem unlocking memory!");
    // GlobalFree returns null on success and the handle itself on failure.
    if (GlobalFree(h))
        memoryProblem("Problem freeing memory!");
}

// Writes one line per live block and a total to memdebug.txt in the Windows directory, replacing
// an earlier report. Returns 0 when tracking is off, no block was ever recorded or the file cannot
// be created.
int showMemBlocks() {
    if (!iMemDebug)
        return 0;
    if (!hMemList) {
        traceFailure("showMemBlocks failing (1).\r\n");
        return 0;
    }
    auto* rows = static_cast<memBlock*>(GlobalLock(hMemList));
    if (!rows) {
        traceFailure("showMemBlocks failing (2).\r\n");
        return 0;
    }
    std::string path = platform::WindowsDirectory() + "/memdebug.txt";
    HFILE hf = platform::EnsureWindowsDirectory() ? _lcreat(path.c_str(), 0) : HFILE_ERROR;
    if (hf == HFILE_ERROR) {
        GlobalUnlock(hMemList);
        traceFailure("showMemBlocks failing (3).\r\n");
        return 0;
    }
    char line[120];
    int n = wsprintf(line, "Memory Blocks:\r\n");
    _lwrite(hf, line, n);
    DWORD written = 0, total = 0;
    // Free rows can lie between used ones, so they are skipped, and the loop ends early once
    // dwNumBlocks rows are written.
    for (DWORD i = 0; i < dwNumBlocksInArray && written < dwNumBlocks; ++i) {
        if (!rows[i].ptr)
            continue;
        n = wsprintf(line, "0x%p: allocated at line %d, %ls, size=%lu bytes.\r\n", rows[i].ptr,
                     rows[i].linenum, rows[i].file ? rows[i].file : "", rows[i].size);
        _lwrite(hf, line, n);
        ++written;
        total += rows[i].size;
    }
    n = wsprintf(line, "Total of %lu unfreed memory blocks, total size=%lu bytes.\r\n", written,
                 total);
    _lwrite(hf, line, n);
    _lclose(hf);
    GlobalUnlock(hMemList);
    return 1;
}

void TraceOutput(const char* sz, ...) {
    char buf[256];
    va_list args;
    va_start(args, sz);
    wvsprintf(buf, sz, args);
    va_end(args);
    OutputDebugString(buf);
}

std::string TraceText(const char* text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char* p = text ? text : ""; *p; ++p) {
        // The byte is made unsigned so that values from 0x80 up do not turn negative and pass for
        // control characters; they are copied unchanged.
        auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F) {
            escaped += "\\x";
            escaped += hex[c >> 4];
            escaped += hex[c & 15];
        } else {
            escaped += *p;
        }
    }
    return escaped;
}
namespace {

// 1 while a load runs; 2 once that load has written its out-of-memory line.
int loadOutOfMemory = 0;

} // namespace

void TraceOutOfMemory(const char* unit, const char* what) {
    if (loadOutOfMemory == 2)
        return;
    // The first line of a load moves the state from 1 to 2, which silences the later ones. Outside
    // a load the state stays 0 and nothing is held back.
    if (loadOutOfMemory == 1)
        loadOutOfMemory = 2;
    TraceOutput("%ls %ls: out of memory.\r\n", unit, what);
}

void BeginLoadOutOfMemory() {
    loadOutOfMemory = 1;
}

void EndLoadOutOfMemory() {
    loadOutOfMemory = 0;
}

// Reads byte by byte up to and including the newline and adds a NUL. The result is null when the
// input ends first or n - 1 bytes hold no newline, and buf then has no NUL. With n = 4, "ab" and
// its newline fit, while "abc" gives null after three bytes.
char* _lgets(char* buf, int n, HFILE fp) {
    for (int i = 0; i < n - 1;) {
        char c;
        if (_lread(fp, &c, 1) != 1)
            return nullptr;
        buf[i++] = c;
        if (c == '\n') {
            buf[i] = '\0';
            return buf;
        }
    }
    return nullptr;
}

int _lputc(int i, HFILE hf) {
    char c = static_cast<char>(i);
    return _lwrite(hf, &c, 1) == 1 ? i : -1;
}

// A write of fewer bytes than asked counts as a failure too.
int _lputs(const char* s, HFILE hf) {
    UINT len = static_cast<UINT>(std::strlen(s));
    return _lwrite(hf, s, len) == len ? 1 : -1;
}

int _lflush(HFILE) {
    return -1;
}

int _lprintf(HFILE hf, const char* sz, ...) {
    char buf[256];
    va_list args;
    va_start(args, sz);
    int len = wvsprintf(buf, sz, args);
    va_end(args);
    return _lwrite(hf, buf, static_cast<UINT>(len)) == static_cast<UINT>(len) ? len : -1;
}

// Bytes compare as signed values, so those from 0x80 up sort before ASCII: 0xE9 is -23 and comes
// before 'a'.
int lstrncmp(const char* str1, const char* str2, int n) {
    for (int i = 0; i < n; ++i) {
        auto a = static_cast<signed char>(str1[i]);
        auto b = static_cast<signed char>(str2[i]);
        if (a < b)
            return -1;
        if (a > b)
            return 1;
        // Both bytes are equal here, so a NUL ends both strings and nothing after it is read.
        if (a == 0)
            return 0;
    }
    return 0;
}

int ExecuteCommand(const char* command) {
    UINT result = WinExec(command, SW_SHOWNORMAL);
    // WinExec reports success with a value above 31; smaller ones are the error codes that
    // execErrorText looks up.
    if (result >= 32)
        return 1;
    char caption[256];
    wsprintf(caption, "Command \"%ls\" failed", command ? command : "");
    MessageBox(nullptr, execErrorText(result), caption, MB_ICONEXCLAMATION | MB_OK);
    return 0;
}

void libhtxMemoryCleanup() {
    HTAnchor_cleanup();
    HTFormatCleanup();
    HTFileCleanup();
    HTAccessCleanup();
    HTML_destroy_styles();
    HTDeleteDefaultTempFiles();
}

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
    // Other words are judged by length alone: "yep" is on, "enabled" is off. The lists must come
    // first, because "off" and "none" would count as on here.
    std::size_t len = std::strlen(text);
    return len == 3 || len == 4;
}

int ReadProfileSwitch(const char* section, const char* key, const char* def, int bufSize) {
    char buf[256];
    // A bufSize outside 1 to 255 falls back to the whole buffer. A smaller one cuts the text
    // before it is judged: 4 leaves at most three characters and the NUL.
    DWORD size = bufSize > 0 && bufSize < 256 ? static_cast<DWORD>(bufSize) : 256;
    GetPrivateProfileString(section, key, def, buf, size, kIniFile);
    return ProfileSwitchOn(buf);
}

void ShowSettingsNotSaved(HWND owner, const char* caption, const char* file) {
    std::string text = "The settings could not be saved in " + platform::ProfilePath(file) +
                       ". The file is left as it was.";
    MessageBox(owner, text.c_str(), caption, MB_ICONEXCLAMATION | MB_OK);
}

int ClampSetting(SettingKind kind, UINT value) {
    struct Range {
        int low, high;
    };
    // The kind is used directly as the row number, so a new SettingKind needs its range at the
    // matching position.
    static const Range ranges[] = {
        {0, 1000}, {-1000, 1000}, {0, 1000}, {-3600, 3600}, {-16384, 16384}, {0, 8192},
    };
    const Range& r = ranges[static_cast<int>(kind)];
    // Going back to signed recovers negative settings: 0xFFFFFFFF becomes -1, which the first
    // range raises to 0 and the second keeps.
    int v = static_cast<int>(value);
    return v < r.low ? r.low : v > r.high ? r.high : v;
}

int ReadProfileInt(const char* section, const char* key, int def, SettingKind kind) {
    auto value = static_cast<int>(GetPrivateProfileInt(section, key, def, kIniFile));
    // The default passes through unclamped, so a caller can use one outside the range to tell that
    // nothing was set: with a range of 0 to 1000, a default of -1 comes back as -1, while a stored
    // 2000 becomes 1000.
    return value == def ? def : ClampSetting(kind, static_cast<UINT>(value));
}
