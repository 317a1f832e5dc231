/*
 * Compares strings without regard to ASCII case and replaces or extends allocated strings through
 * the owner's pointer. HTSACat hands over to HTSACopy when there is no string to extend. Both may
 * free or move the old block, so *dest must be null or a block WinFree accepts, and other pointers
 * into it go stale. A failed allocation leaves *dest null, with the old text gone.
 */
#include "library/htstring.h"

#include <cstring>
#include <functional>

#include "library/winutils.h"
#include "platform/kernel/ascii.h"
#include "platform/kernel/debug.h"

// The signed cast fixes the order whatever the compiler's plain char is: bytes from 0x80 up count
// as negative.
static int fold(char c) {
    return static_cast<signed char>(toAsciiLower(c));
}

int strcasecomp(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        int diff = fold(*a) - fold(*b);
        if (diff)
            return diff;
    }
    if (*a)
        return 1;
    if (*b)
        return -1;
    return 0;
}

int strncasecomp(const char* a, const char* b, int n) {
    for (int i = 0; i < n; ++i) {
        // Stops at the first terminator, so neither string is read past its end: "ab" against
        // "abC" gives 0 - 67 = -67, and two strings ending together give 0.
        if (!a[i] || !b[i])
            return static_cast<signed char>(a[i]) - static_cast<signed char>(b[i]);
        int diff = fold(a[i]) - fold(b[i]);
        if (diff)
            return diff;
    }
    return 0;
}

char* HTSACopy(char** dest, const char* src, const char* file, int linenum) {
    // The copy is made before the old string goes, so src may be *dest itself.
    char* copy = nullptr;
    if (src) {
        std::size_t len = std::strlen(src);
        copy = static_cast<char*>(WinMalloc(static_cast<DWORD>(len + 1), file, linenum));
        if (!copy)
            TraceOutOfMemory("htstring", "HTSACopy");
        else
            std::memcpy(copy, src, len + 1);
    }
    WinFree(*dest);
    *dest = copy;
    return copy;
}

char* HTSACat(char** dest, const char* src, const char* file, int linenum) {
    if (!src || !*src)
        return *dest;
    if (!*dest)
        return HTSACopy(dest, src, file, linenum);
    std::size_t oldLen = std::strlen(*dest);
    std::size_t addLen = std::strlen(src);
    // Comparing unrelated pointers with a plain <= is unspecified; std::less_equal guarantees a
    // consistent order.
    std::less_equal<const char*> le;
    bool aliased = le(*dest, src) && le(src, *dest + oldLen);
    char* result = nullptr;
    if (aliased) {
        // src lies inside the string being resized: build the result afresh.
        result =
            static_cast<char*>(WinMalloc(static_cast<DWORD>(oldLen + addLen + 1), file, linenum));
        if (result) {
            // Both copies precede the free because src lies in the old block: "ab" extended by its
            // own "b" gives "abb".
            std::memcpy(result, *dest, oldLen);
            std::memcpy(result + oldLen, src, addLen + 1);
            WinFree(*dest);
        }
    } else {
        result = static_cast<char*>(WinRealloc(*dest, static_cast<DWORD>(oldLen + addLen + 1)));
        if (result)
            std::memcpy(result + oldLen, src, addLen + 1);
    }
    if (!result) {
        TraceOutOfMemory("htstring", "HTSACat");
        OutputDebugString("DANGER!!\r\n");
        WinFree(*dest);
        *dest = nullptr;
        return nullptr;
    }
    *dest = result;
    return result;
}
