/*
 * Checks wsprintf's directives, widths and precisions, its copying of unknown directives, and its
 * cutting of output at the size of the buffer. The table test formats through one shared buffer
 * and compares copies.
 */
#include <gtest/gtest.h>

#include <climits>

#include "platform/kernel/format.h"

namespace {

struct Case {
    const char* expected;
    std::string actual;
};

// Overwritten by every fmt call; fmt returns a std::string copy, so the cases in the table don't
// disturb each other.
char buf[128];

template <typename... Args> std::string fmt(const char* f, Args... args) {
    // No size is passed: wsprintf has to see the array itself, as a plain pointer would not tell
    // it where to cut.
    wsprintf(buf, f, args...);
    return buf;
}

} // namespace

TEST(Formatter, DirectivesTheBrowserUses) {
    const Case cases[] = {
        {"a narrow string", fmt("a %ls string", "narrow")},
        {"also %s: x", fmt("also %%s: %s", "x")},
        {"-42 and 42", fmt("%d and %i", -42, 42)},
        {"4294967295", fmt("%lu", DWORD{0xFFFFFFFFu})},
        {"-2147483648", fmt("%ld", LONG{INT_MIN})},
        {"ffff0001 FFFF0001", fmt("%lx %lX", DWORD{0xFFFF0001u}, DWORD{0xFFFF0001u})},
        {"c=Q", fmt("c=%c", 'Q')},
        {"[   7][7   ][0007][-007]", fmt("[%4d][%-4d][%04d][%04d]", 7, 7, 7, -7)},
        {"[  ab][ab  ]", fmt("[%4ls][%-4s]", "ab", "ab")},
        {"abc|00042", fmt("%.3s|%.5d", "abcdef", 42)},
        {"100%", fmt("100%%")},
        {"(null)", fmt("%ls", static_cast<const char*>(nullptr))},
        {"-1", fmt("%hd", 0xFFFF)},
        {"bad %q stays", fmt("bad %q stays")},
        {"ends %", fmt("ends %")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.actual);
}

TEST(Formatter, CutsAtTheBuffer) {
    char small[8];
    int n = wsprintf(small, "%ls-%d", "abcdef", 12345);
    // Eight bytes hold seven characters and the terminator, and the result counts what was stored,
    // not the twelve characters of the full text.
    EXPECT_EQ(7, n);
    EXPECT_STREQ("abcdef-", small);

    char tiny[1] = {'x'};
    EXPECT_EQ(0, wsprintf(tiny, "%ls", "anything"));
    EXPECT_EQ('\0', tiny[0]);

    std::string longText(1000, 'z');
    char line[256];
    // The full text would be 20 + 1000 characters; 255 fit.
    EXPECT_EQ(255, wsprintf(line, "%20ls%ls", "a", longText.c_str()));
}

TEST(Formatter, PointerInHex) {
    char text[32];
    wsprintf(text, "%p", reinterpret_cast<void*>(0xBEEF));
    EXPECT_STREQ("beef", text);
}
