/*
 * Exercises Windows-style helpers: a tracked allocator, trace output, line-based file calls,
 * command launching and the reading of ini settings. Many tests first make a scoped object that
 * catches one side effect (files in a home directory, trace lines or message boxes), then call the
 * helper and compare what was caught with exact text. iMemDebug, WWW_TraceFlag and the platform's
 * memory total are shared by the whole process, so a test that changes one puts it back; otherwise
 * later tests would see extra output or failing allocations.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <string>

#include "fixtures.h"
#include "library/htalert.h"
#include "library/winutils.h"
#include "platform/kernel/files.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"

namespace {

// Reads the handle kept in the 16-byte header just in front of the block. The pointer must be a
// live one from WinMalloc, WinCalloc or WinRealloc; for another pointer those bytes mean nothing.
HGLOBAL handleOf(void* block) {
    return *reinterpret_cast<HGLOBAL*>(static_cast<char*>(block) - 16);
}

// Restarts the search one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(Allocator, BlocksAndTheirHandles) {
    WinFree(nullptr);
    // Unlike the C realloc, a null block is not treated as a fresh allocation: the result is null.
    EXPECT_EQ(nullptr, WinRealloc(nullptr, 10));

    // A request for 0 bytes still yields a real block, which has to be freed like any other.
    void* empty = WinMalloc(0, "test", __LINE__);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(empty) % 16) << "blocks stay aligned";
    WinFree(empty);

    auto* zeroed = static_cast<unsigned char*>(WinCalloc(3, 10, "test", __LINE__));
    ASSERT_NE(nullptr, zeroed);
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(0, zeroed[i]);
    // The 12 bytes are the 11 letters plus the terminator, so the copy can be read as a string
    // after the move.
    std::memcpy(zeroed, "moved along", 12);
    // From here on zeroed is stale; the contents and the ownership have passed to grown.
    auto* grown = static_cast<char*>(WinRealloc(zeroed, 1 << 20));
    ASSERT_NE(nullptr, grown);
    EXPECT_STREQ("moved along", grown);
    // The lock address of the memory is the start of the header, 16 bytes before the caller's
    // pointer. A resize may change the handle, so the one stored there must match the current
    // block.
    EXPECT_EQ(GlobalHandle(grown - 16), handleOf(grown)) << "the header names the block";
    WinFree(grown);

    // 0x10000 * 0x10000 is 2^32, which is 0 when kept in 32 bits. Without a check the caller would
    // get a tiny block for a 4 GB request.
    EXPECT_EQ(nullptr, WinCalloc(0x10000, 0x10000, "test", __LINE__)) << "product overflows";
    // 0xFFFFFFFF + 16 wraps to 15 in 32 bits, less than the header itself needs.
    EXPECT_EQ(nullptr, WinMalloc(0xFFFFFFFFu, "test", __LINE__)) << "size plus header overflows";
}

TEST(Allocator, AFailedResizeKeepsTheBlock) {
    char* s = static_cast<char*>(WinMalloc(8, "test", __LINE__));
    std::strcpy(s, "intact");
    // With the total lowered to what is already held, nothing is left for the growth from 8 to
    // 4096 bytes.
    platform::SetMemoryTotal(platform::HeldBytes());
    EXPECT_EQ(nullptr, WinRealloc(s, 4096));
    // The limit goes back before anything else allocates. The check above is an EXPECT, which does
    // not leave the test, so this line is reached even when it fails.
    platform::SetMemoryTotal(platform::kDefaultMemoryTotal);
    EXPECT_STREQ("intact", s);
    // A resize has to unlock the block and lock it again even when it fails. A wrong lock count
    // would show up as a message box from WinFree, which this object would record.
    AnsweredModals modals;
    WinFree(s);
    EXPECT_TRUE(modals.asked().empty()) << "still locked once, freed quietly";
}

TEST(Allocator, UnlockProblemsAreShown) {
    AnsweredModals modals;
    void* p = WinMalloc(8, "test", __LINE__);
    // A second lock on top of the allocator's own: the single unlock in WinFree then leaves the
    // block locked, which is what it reports.
    GlobalLock(handleOf(p));
    DWORD before = GetFreeSpace(0);
    WinFree(p);
    ASSERT_EQ(1u, modals.asked().size());
    EXPECT_EQ("Problem unlocking memory!", modals.asked()[0].text);
    EXPECT_EQ("winmem", modals.asked()[0].caption);
    EXPECT_GT(GetFreeSpace(0), before) << "the block is freed all the same";
}

TEST(Allocator, TracksLiveBlocksWhileTheSwitchIsOn) {
    ScopedHome home;
    CapturedOutput out;
    // Blocks are entered in the table only while this is set, so it comes before the first
    // allocation.
    iMemDebug = 1;
    void* a = WinMalloc(5, "htanchor", 11);
    void* b = WinCalloc(3, 10, "htparse", 22);
    void* c = WinMalloc(7, "html", 33);
    WinFree(a);
    void* d = WinMalloc(9, "sgml", 44); // fills the hole in row 0
    void* e = WinRealloc(c, 70000);     // moves, and its row follows
    // Writes memdebug.txt in the home directory, in row order: d in row 0, b in row 1, e in row 2.
    ASSERT_EQ(1, showMemBlocks());
    std::string report = home.read("memdebug.txt");
    std::size_t first = report.find("allocated at line 44, sgml, size=9 bytes.\r\n");
    std::size_t second = report.find("allocated at line 22, htparse, size=30 bytes.\r\n");
    // WinRealloc takes no source position, so the row keeps the line and file of the original
    // WinMalloc and changes just the size.
    std::size_t third = report.find("allocated at line 33, html, size=70000 bytes.\r\n");
    EXPECT_EQ(0u, report.find("Memory Blocks:\r\n"));
    // find returns npos, the largest value, for a missing line. The two order checks together with
    // third not being npos therefore prove that the three lines are present.
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_NE(std::string::npos, third);
    EXPECT_NE(std::string::npos,
              report.find("Total of 3 unfreed memory blocks, total size=70039 bytes.\r\n"));
    // The table has to be empty again, or the 200 blocks below would not fill it exactly.
    WinFree(b);
    WinFree(d);
    WinFree(e);

    // The table holds 200 rows; the 201st live block grows it by 100.
    std::vector<void*> blocks;
    for (int i = 0; i < 200; ++i)
        blocks.push_back(WinMalloc(0, "test", i));
    // Taken when the table is full, so the difference covers the one new block and the growth of
    // the table.
    DWORD before = GetFreeSpace(0);
    blocks.push_back(WinMalloc(0, "test", 200));
    EXPECT_GT(before - GetFreeSpace(0), 100u * 16) << "the table grew by 100 rows";
    showMemBlocks();
    // 201 and not 204: the new report replaces the earlier one with its three lines.
    EXPECT_EQ(201, countOf(home.read("memdebug.txt"), "allocated at line"));
    for (void* p : blocks)
        WinFree(p);
    EXPECT_TRUE(out.lines.empty());

    // A block from before the switch went on is simply not in the table.
    iMemDebug = 0;
    void* early = WinMalloc(4, "test", 1);
    iMemDebug = 1;
    // The message about the unknown block is a trace line and is written only while this is on.
    // The free itself goes ahead.
    WWW_TraceFlag = 1;
    WinFree(early);
    WWW_TraceFlag = 0;
    iMemDebug = 0;
    EXPECT_EQ("removeMemBlock failing (3).\r\n", out.all());
}

TEST(Tracing, LinesAndAlerts) {
    CapturedOutput out;
    std::string longText(400, 'y');
    // Here %ls takes a plain char string, not the wide string of standard C. The line is cut to
    // 255 characters.
    TraceOutput("%ls", longText.c_str());
    ASSERT_EQ(1u, out.lines.size());
    EXPECT_EQ(255u, out.lines[0].size());

    out.lines.clear();
    // An alert is written with the trace switched off, whereas a progress message needs it on; so
    // "hidden" is missing from the text below.
    HTAlert("Can't connect");
    HTProgress("hidden");
    WWW_TraceFlag = 1;
    HTProgress("Connecting");
    WWW_TraceFlag = 0;
    EXPECT_EQ("WWW Alert:  Can't connect\r\n   Connecting ...\r\n", out.all());
}

TEST(Tracing, TheSwitchedTraceAndTheOutOfMemoryLine) {
    CapturedOutput out;
    Trace("hidden %d\r\n", 1);
    // Called while the switch is off, yet it yields the first line: running out of memory is
    // reported regardless of the switch.
    TraceOutOfMemory("htunit", "HTFunction");
    WWW_TraceFlag = 1;
    Trace("shown %d %ls %c\r\n", -2, "text", 'c');
    Trace("%ls", std::string(400, 'z').c_str());
    WWW_TraceFlag = 0;
    Trace("hidden again\r\n");
    ASSERT_EQ(3u, out.lines.size());
    EXPECT_EQ("htunit HTFunction: out of memory.\r\n", out.lines[0]);
    EXPECT_EQ("shown -2 text c\r\n", out.lines[1]);
    EXPECT_EQ(std::string(255, 'z'), out.lines[2]) << "cut to the 256-byte buffer";
}

TEST(FileLines, GetsPutsAndPrintf) {
    ScopedHome home;
    home.write("lines.txt", "first\nsecond\nlast");
    HFILE h = _lopen(home.path("lines.txt").c_str(), OF_READ);
    char buf[32];
    EXPECT_EQ(nullptr, _lgets(buf, 1, h)) << "no room: nothing read";
    EXPECT_STREQ("first\n", _lgets(buf, sizeof buf, h));
    // The three bytes "sec" are consumed although null is returned, so the next call goes on with
    // "ond". A caller cannot retry with a larger buffer.
    EXPECT_EQ(nullptr, _lgets(buf, 4, h)) << "three bytes without a newline";
    EXPECT_STREQ("ond\n", _lgets(buf, sizeof buf, h));
    EXPECT_EQ(nullptr, _lgets(buf, sizeof buf, h)) << "a last line without newline is lost";
    _lclose(h);

    h = _lcreat(home.path("out.txt").c_str(), 0);
    // The return values differ by call: _lputc gives the character, _lputs gives 1 and _lprintf
    // gives the number of bytes, 8 for "[x=42]" with its line end.
    EXPECT_EQ('A', _lputc('A', h));
    EXPECT_EQ(1, _lputs("bc", h));
    EXPECT_EQ(-1, _lflush(h));
    EXPECT_EQ(8, _lprintf(h, "[%ls=%d]\r\n", "x", 42));
    _lclose(h);
    EXPECT_EQ("Abc[x=42]\r\n", home.read("out.txt"));

    // On Linux /dev/full can be opened, but writes to it fail for lack of space, which drives each
    // helper into its error path.
    HFILE full = _lopen("/dev/full", OF_WRITE);
    ASSERT_NE(HFILE_ERROR, full);
    EXPECT_EQ(-1, _lputc('A', full));
    EXPECT_EQ(-1, _lputs("bc", full));
    EXPECT_EQ(-1, _lprintf(full, "%d", 1));
    _lclose(full);
}

// The result is exactly -1, 0 or 1, and comparing stops at n characters or at the terminator.
// Characters compare as signed: \xe9 is -23 and sorts before 'a', where an unsigned comparison
// would give 1.
TEST(BoundedCompare, Cases) {
    struct {
        const char *a, *b;
        int n, expected;
    } cases[] = {
        {"abc", "abd", 2, 0}, {"ab", "ab", 5, 0},   {"ab", "abc", 5, -1},
        {"abd", "abc", 3, 1}, {"\xe9", "a", 1, -1}, {"x", "y", 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, lstrncmp(c.a, c.b, c.n)) << c.a << " vs " << c.b;
}

TEST(Commands, StartedOrExplained) {
    AnsweredModals modals;
    // A result of 1 means the program was started.
    EXPECT_EQ(1, ExecuteCommand("true"));
    EXPECT_TRUE(modals.asked().empty());

    // The first word is looked up as the program, while the caption quotes the whole command line.
    EXPECT_EQ(0, ExecuteCommand("no-such-viewer-veltra file.gif"));
    ASSERT_EQ(1u, modals.asked().size());
    EXPECT_EQ("Executable not found.", modals.asked()[0].text);
    EXPECT_EQ("Command \"no-such-viewer-veltra file.gif\" failed", modals.asked()[0].caption);
    EXPECT_EQ(MB_ICONEXCLAMATION | MB_OK, modals.asked()[0].style);

    ScopedHome home;
    // The file exists but has no execute permission, which leads to a different message than a
    // missing one.
    home.write("data.txt", "x");
    EXPECT_EQ(0, ExecuteCommand(home.path("data.txt").c_str()));
    EXPECT_EQ("Program is not executable.", modals.asked()[1].text);

    // The caption would be 9 + 408 + 8 = 425 characters long and is cut to 255. Index 2 relies on
    // the two failures above having shown one box each.
    std::string longCommand = "missing-" + std::string(400, 'q');
    ExecuteCommand(longCommand.c_str());
    EXPECT_EQ(255u, modals.asked()[2].caption.size());
}

TEST(IntegerSettings, EachKindIsHeldToItsRange) {
    ScopedHome home;
    // Three of the numbers do not fit an int or sit at its edge. 4294967295 would be -1 if it
    // wrapped and would clamp to 0 as a Distance; the expected 1000 shows that it saturates.
    home.write("wveltra.ini", "[N]\nhuge=99999999999\nmax=2147483647\nmin=-2147483648\n"
                              "minus=-5\nsome=25\nwrapped=4294967295\nword=many\n");
    struct {
        const char* key;
        SettingKind kind;
        int expected;
    } cases[] = {
        {"huge", SettingKind::Distance, 1000},     {"max", SettingKind::Distance, 1000},
        {"min", SettingKind::Distance, 0},         {"minus", SettingKind::Distance, 0},
        {"some", SettingKind::Distance, 25},       {"wrapped", SettingKind::Distance, 1000},
        {"word", SettingKind::Distance, 0},        {"huge", SettingKind::FontSize, 1000},
        {"min", SettingKind::FontSize, -1000},     {"minus", SettingKind::FontSize, -5},
        {"min", SettingKind::FontWeight, 0},       {"huge", SettingKind::FontWeight, 1000},
        {"min", SettingKind::Escapement, -3600},   {"max", SettingKind::Escapement, 3600},
        {"min", SettingKind::WindowPlace, -16384}, {"huge", SettingKind::WindowPlace, 16384},
        {"minus", SettingKind::WindowPlace, -5},   {"minus", SettingKind::WindowSize, 0},
        {"huge", SettingKind::WindowSize, 8192},   {"some", SettingKind::WindowSize, 25},
    };
    for (const auto& c : cases) {
        // The default 7 is no expected value in the table, so a key that was not found would be
        // noticed. "word" has text but no number and reads as 0, not as the default.
        EXPECT_EQ(c.expected, ReadProfileInt("N", c.key, 7, c.kind))
            << c.key << " as kind " << static_cast<int>(c.kind);
        // Clamping the raw value by hand has to agree with ReadProfileInt, so callers may use
        // either way.
        EXPECT_EQ(c.expected, ClampSetting(c.kind, GetPrivateProfileInt("N", c.key, 7, kIniFile)))
            << c.key;
    }
    // The caller's own default is not a value read: it comes back as given.
    EXPECT_EQ(INT_MIN, ReadProfileInt("N", "missing", INT_MIN, SettingKind::WindowPlace));
    // The value read is equal to the default passed in, so it too comes back as given, although
    // the lower bound of this kind is -16384.
    EXPECT_EQ(INT_MIN, ReadProfileInt("N", "min", INT_MIN, SettingKind::WindowPlace));
}

// Words are matched without regard to case. Unknown words depend on their length here: "abc" and
// "four" are on, while "ab", "maybe" and "enabled" are off.
TEST(Switches, OneRuleForEveryCaller) {
    struct {
        const char* text;
        int on;
    } cases[] = {
        {"yes", 1},  {"YES", 1}, {"true", 1},  {"On", 1},      {"1", 1},    {"abc", 1},
        {"four", 1}, {"no", 0},  {"false", 0}, {"off", 0},     {"NONE", 0}, {"0", 0},
        {"", 0},     {"ab", 0},  {"maybe", 0}, {"enabled", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.on, ProfileSwitchOn(c.text)) << '"' << c.text << '"';

    ScopedHome home;
    home.write("wveltra.ini", "[Main]\nA=abcdefghijklmnopqrstuvwxyz\nB=off\n");
    // The size counts the terminator, so 4 leaves "abc", which is on. With 16 the text is 15
    // letters long and off, so the buffer size a caller picks can change the answer.
    EXPECT_EQ(1, ReadProfileSwitch("Main", "A", "no", 4)) << "cut to \"abc\" first";
    EXPECT_EQ(0, ReadProfileSwitch("Main", "A", "no", 16));
    EXPECT_EQ(0, ReadProfileSwitch("Main", "B", "yes", 16));
    // The default is text as well and goes through the same rule.
    EXPECT_EQ(1, ReadProfileSwitch("Main", "Missing", "yes", 16));
}

// During a load only its first out-of-memory line is written; outside a load
// every one is.
TEST(Tracing, OneOutOfMemoryLinePerLoad) {
    CapturedOutput out;
    BeginLoadOutOfMemory();
    for (int i = 0; i < 1000; ++i)
        TraceOutOfMemory("htchunk", "HTChunkPutc");
    EndLoadOutOfMemory();
    // A new load allows one line again; without this the "sgml" line would be lost.
    BeginLoadOutOfMemory();
    TraceOutOfMemory("sgml", "start_element");
    EndLoadOutOfMemory();
    // Both of these lines need the load above to have ended, since that load has already used up
    // its one line.
    TraceOutOfMemory("htunit", "one");
    TraceOutOfMemory("htunit", "two");
    EXPECT_EQ((std::vector<std::string>{"htchunk HTChunkPutc: out of memory.\r\n",
                                        "sgml start_element: out of memory.\r\n",
                                        "htunit one: out of memory.\r\n",
                                        "htunit two: out of memory.\r\n"}),
              out.lines);
}
