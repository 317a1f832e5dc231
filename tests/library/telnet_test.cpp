#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "library/htaccess.h"
#include "library/htanchor.h"
#include "library/httelnet.h"
#include "library/winutils.h"
#include "recorders.h"
#include "servers.h"

namespace {

HTParentAnchor* anchorOf(const std::string& address) {
    return HTAnchor_parent(HTAnchor_findAddress(address.c_str()));
}

// Stand-ins for the terminal programs, first on the path: each appends its
// name and its arguments, each in brackets, as one line to calls.txt.
class TerminalStubs {
  public:
    TerminalStubs() {
        for (const char* name : {"telnet", "rlogin", "tn3270"}) {
            std::string path = dir_.path() + "/bin/" + name;
            dir_.write(std::string("bin/") + name,
                       "#!/bin/sh\n"
                       "{ printf '%s' \"$(basename \"$0\")\"; for a in \"$@\"; do printf ' [%s]' "
                       "\"$a\"; done; echo; } >> '" +
                           dir_.path() + "/calls.txt'\n");
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        }
        const char* old = std::getenv("PATH");
        oldPath_ = old ? old : "";
        setenv("PATH", (dir_.path() + "/bin:" + oldPath_).c_str(), 1);
    }
    ~TerminalStubs() { setenv("PATH", oldPath_.c_str(), 1); }
    // The calls so far, once `n` have arrived (or five seconds have passed).
    std::vector<std::string> calls(std::size_t n) const {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::vector<std::string> lines;
        for (;;) {
            lines.clear();
            std::ifstream in(dir_.path() + "/calls.txt");
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            if (lines.size() >= n || std::chrono::steady_clock::now() > deadline)
                return lines;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

  private:
    TempDir dir_;
    std::string oldPath_;
};

int handOff(const std::string& address, const char* format = "www/present",
            HTStream* sink = nullptr) {
    return HTLoadTelnet(address.c_str(), anchorOf(address), HTAtom_for(format), sink, 0, nullptr);
}

class Telnet : public ::testing::Test {
  protected:
    void TearDown() override { WWW_TraceFlag = 0; }
    ScopedHome home;
    TerminalStubs stubs;
    AnsweredModals modals;
};

} // namespace

TEST_F(Telnet, EachSchemeStartsItsProgramWithSeparateArguments) {
    struct Case {
        const char* address;
        const char* call;
        const char* hint; // the login hint, or null
    };
    const Case cases[] = {
        {"telnet://host.example", "telnet [host.example]", nullptr},
        {"telnet://jo@host:2323", "telnet [host] [2323]", "jo"},
        {"telnet://jo@h:23/", "telnet [h] [23]", "jo"},
        {"rlogin://jo@host", "rlogin [-l] [jo] [host]", "jo"},
        {"rlogin://host:513", "rlogin [host] [513]", nullptr},
        {"tn3270://ibm.example:2023", "tn3270 [ibm.example] [2023]", nullptr},
        {"tn3270://j.o_e-1@10.0.0.1", "tn3270 [10.0.0.1]", "j.o_e-1"},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        CapturedOutput out;
        EXPECT_EQ(HT_DOCUMENT_EMPTY, handOff(c.address)) << c.address;
        expected.push_back(c.call);
        EXPECT_EQ(expected, stubs.calls(expected.size())) << c.address;
        std::string hint =
            c.hint ? std::string("When you are connected, log in as ") + c.hint + "\r\n" : "";
        EXPECT_EQ(hint, out.all()) << c.address << ": the hint is written whatever the switch";
    }
    EXPECT_TRUE(modals.asked().empty());
}

TEST_F(Telnet, TheCommandLineIsTracedAsThePartOfTheAddressesGive) {
    WWW_TraceFlag = 1;
    CapturedOutput out;
    EXPECT_EQ(HT_DOCUMENT_EMPTY, handOff("rlogin://jo@host"));
    EXPECT_NE(std::string::npos, out.all().find("HTaccess: Command is: rlogin -l jo host \r\n"))
        << out.all();
    EXPECT_EQ(HT_DOCUMENT_EMPTY, handOff("telnet://host:23"));
    EXPECT_NE(std::string::npos, out.all().find("HTaccess: Command is: telnet host 23\r\n"));
    stubs.calls(2);
}

TEST_F(Telnet, AddressesThatCouldCarryMoreThanTheirPartAreRefused) {
    const char* refused[] = {
        "telnet://-oProxyCommand=x", // an option for a host
        "telnet://-jo@host",         // an option for a user
        "telnet://jo x@host",        // a blank splits an argument
        "telnet://h%20-l%20root",    // escapes stay what they are
        "telnet://h;reboot",         // shell punctuation
        "telnet://\"h\"",            // quotes group arguments
        "telnet://h:23x",            // a port of digits only
        "telnet://h:-1",             // nor a negative one
        "rlogin://jo\\x@h",          // user bytes outside the set
        "tn3270://h\t-x",            // a TAB
        "telnet://",                 // no host
    };
    for (const char* address : refused)
        EXPECT_EQ(HT_TELNET_REFUSED, handOff(address)) << address;
    std::string longHost(300, 'h');
    EXPECT_EQ(HT_TELNET_REFUSED, handOff("telnet://" + longHost)) << "no room in the command";
    EXPECT_TRUE(modals.asked().empty());
    // One good hand-off after them is the only program started.
    EXPECT_EQ(HT_DOCUMENT_EMPTY, handOff("telnet://after"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(std::vector<std::string>{"telnet [after]"}, stubs.calls(1));
}

TEST_F(Telnet, APasswordIsRefusedWithABoxThatDoesNotShowIt) {
    EXPECT_EQ(0, HTLoadAbsolute("telnet://jo:secret@host", 0, nullptr));
    ASSERT_EQ(1u, modals.asked().size());
    EXPECT_EQ("Veltra", modals.asked()[0].caption);
    EXPECT_EQ(std::string::npos, modals.asked()[0].text.find("secret"));
    EXPECT_EQ(HT_DOCUMENT_EMPTY, handOff("telnet://ok"));
    EXPECT_EQ(std::vector<std::string>{"telnet [ok]"}, stubs.calls(1)) << "nothing started before";
}

TEST_F(Telnet, OnlyAPageTheUserAskedToSeeStartsAProgram) {
    CapturedOutput out;
    Record disk;
    HTStream* sink = NewRecordingStream(&disk);
    EXPECT_EQ(-10, handOff("telnet://host", "www/present", sink)) << "Load to Disk";
    sink->isa->free(sink);
    EXPECT_NE(std::string::npos,
              out.all().find("Can't output a live session -- it has to be interactive"));
    EXPECT_EQ(-10, handOff("telnet://host/x.gif", "www/inline_img")) << "an inline image";
    EXPECT_EQ(-10, handOff("rlogin://host", "www/source"));
    EXPECT_EQ(HT_DOCUMENT_EMPTY, handOff("telnet://shown"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(std::vector<std::string>{"telnet [shown]"}, stubs.calls(1));
}

TEST_F(Telnet, TheAccessManagerHandsOffWithoutABoxAndAMissingProgramExplainsItself) {
    // The hand-off is nothing to show: no box, the view keeps its page.
    EXPECT_EQ(0, HTLoadAbsolute("tn3270://mainframe", 0, nullptr));
    EXPECT_TRUE(modals.asked().empty());
    EXPECT_EQ(std::vector<std::string>{"tn3270 [mainframe]"}, stubs.calls(1));

    const char* old = std::getenv("PATH");
    std::string kept = old ? old : "";
    setenv("PATH", "/nonexistent", 1);
    EXPECT_EQ(0, HTLoadAbsolute("telnet://nowhere", 0, nullptr));
    setenv("PATH", kept.c_str(), 1);
    ASSERT_EQ(1u, modals.asked().size());
    EXPECT_EQ("Command \"telnet nowhere \" failed", modals.asked()[0].caption);
    EXPECT_EQ("Executable not found.", modals.asked()[0].text);
}
