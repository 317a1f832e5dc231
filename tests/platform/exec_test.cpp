/*
 * Checks how a command line is cut into arguments and how WinExec starts programs or reports that
 * it could not. The starting test runs a real script that records its arguments in a scratch home,
 * then polls for the recorded file, because the script runs as a separate process. The failure
 * test builds one file for each kind of refusal and compares the codes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "fixtures.h"
#include "platform/kernel/exec.h"

namespace {

// Tries up to 200 times, 10 ms apart, so it waits about two seconds at least. A trailing newline
// marks the text as complete; on a timeout the last read is returned, and the caller's comparison
// fails showing what was there.
std::string waitFor(const ScopedHome& home, const std::string& name) {
    for (int i = 0; i < 200; ++i) {
        std::string text = home.read(name);
        if (!text.empty() && text.back() == '\n')
            return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return home.read(name);
}

} // namespace

TEST(Exec, SplitsLikeTheLauncher) {
    using V = std::vector<std::string>;
    EXPECT_EQ((V{"prog", "a", "b c", "d;e"}), platform::SplitCommandLine("  prog a \"b c\" d;e "));
    // Quotes may open inside a word: ab" "cd is one argument, with the space kept and the quotes
    // gone.
    EXPECT_EQ((V{"x", "ab cd"}), platform::SplitCommandLine("x ab\" \"cd"));
    EXPECT_EQ(V{}, platform::SplitCommandLine("   "));
}

TEST(Exec, StartsAProgramWithoutAShell) {
    ScopedHome home;
    std::string script = home.path("record.sh");
    // The script writes under a .tmp name and renames it last, so a poll of args.txt finds no file
    // or the finished line, not half of one.
    home.write("record.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >\"" +
                                home.path("args.txt") + ".tmp\"\necho >>\"" +
                                home.path("args.txt") + ".tmp\"\nmv \"" + home.path("args.txt") +
                                ".tmp\" \"" + home.path("args.txt") + "\"\n");
    chmod(script.c_str(), 0755);
    // A shell would run `id` and expand $HOME; both must arrive as typed.
    std::string command = script + " \"one arg; rm -rf x\" `id` $HOME";
    EXPECT_GE(WinExec(command.c_str(), SW_SHOWNORMAL), 32u);
    EXPECT_EQ("[one arg; rm -rf x][`id`][$HOME]\n", waitFor(home, "args.txt"));
}

TEST(Exec, ReportsWhyAProgramDidNotStart) {
    ScopedHome home;
    home.write("plain.txt", "not a program");
    std::string plain = home.path("plain.txt");
    home.write("noexec.bin", "\x7f"
                             "ELF garbage");
    std::string bad = home.path("noexec.bin");
    chmod(bad.c_str(), 0755);
    struct {
        std::string command;
        UINT code;
    } cases[] = {
        {"no-such-program-veltra", EXEC_NOT_FOUND},
        {home.path("missing-file"), EXEC_NOT_FOUND},
        {home.path("no-dir/prog"), EXEC_PATH_NOT_FOUND},
        {plain, EXEC_NOT_EXECUTABLE},
        {bad, EXEC_INVALID_FORMAT},
        {"", EXEC_NOT_FOUND},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.code, WinExec(c.command.c_str(), SW_SHOWNORMAL)) << c.command;
}
