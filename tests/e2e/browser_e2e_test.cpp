// The whole browser against a real web server: started from a test settings
// file, a page opened through Open URL, a link followed and Back, with every
// window's state checked; and the real program started offscreen, and ended
// by a signal.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "browser.h"
#include "platform/kernel/memory.h"
#include "platform/testing/input.h"
#include "platform/testing/memory.h"
#include "platform/testing/windows.h"
#include "servers.h"

extern char** environ;

namespace {

// Starts the program with the environment variables `extra` added; its
// process id, or -1.
pid_t spawnProgram(const std::vector<std::string>& extra) {
    std::vector<std::string> env(extra);
    for (char** e = environ; *e; ++e)
        env.push_back(*e); // the ones given first win
    std::vector<char*> envp;
    for (std::string& v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string path = VELTRA_WVELTRA;
    char* argv[] = {path.data(), nullptr};
    pid_t pid = -1;
    return posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : -1;
}

// Waits for the process to end, for at most `seconds`; its wait status, or -1
// (the process is then killed).
int waitForEnd(pid_t pid, int seconds) {
    int status = 0;
    for (int i = 0; i < seconds * 20; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

} // namespace

TEST(Browser, OpenUrlFollowALinkAndGoBackAgainstNginx) {
    NginxServer nginx;
    nginx.put("a.html", "<TITLE>Page A</TITLE><H1>A</H1><P>Go to <A HREF=\"b.html\">page b</A>.");
    nginx.put("b.html", "<TITLE>Page B</TITLE><P>This is b.");
    ASSERT_TRUE(nginx.start()) << nginx.errorLog();
    const std::string a = nginx.url("/a.html");
    const std::string bUrl = nginx.url("/b.html");

    Browser b("[HotList]\nURL0=" + a + "\n");
    ASSERT_TRUE(b.start());
    CMainFrame* f = b.frame();
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->IsWindowVisible());
    EXPECT_TRUE(f->GetMenu());
    EXPECT_EQ("", b.titleField());

    b.onDialog = [&](const platform::ModalRequest& r) { return AnswerOpenURL(r, a); };
    b.command(ID_FILE_OPENURL);
    ASSERT_EQ("Page A", b.title());
    EXPECT_EQ("Page A", b.titleField());
    EXPECT_EQ(a, b.urlField());
    EXPECT_FALSE(f->m_wndSearchBar.IsWindowVisible()) << "not an index page";

    // The link, clicked where the layout put it.
    CHyperTextObj* link = nullptr;
    for (CHyperTextObj* o = b.doc()->GetObjList(); o; o = o->Next())
        if (o->getAnchor() && o->GetString() && o->GetString()->Find("page b") >= 0)
            link = o;
    ASSERT_TRUE(link);
    CPoint s = b.view()->GetScrollPosition();
    // Over the link the progress line shows where it leads.
    platform::PostMouse(b.view(), WM_MOUSEMOVE,
                        CPoint(link->m_rect.left + 2 - s.x, link->m_rect.top + 2 - s.y));
    platform::ProcessPendingMessages();
    EXPECT_NE(std::string::npos,
              std::string(f->m_wndStatusBar.GetPaneText(0).c_str()).find("b.html"));
    platform::PostClick(b.view(), CPoint(link->m_rect.left + 2 - s.x, link->m_rect.top + 2 - s.y));
    platform::ProcessPendingMessages();
    ASSERT_EQ("Page B", b.title());
    EXPECT_EQ(bUrl, b.urlField());

    b.command(ID_NAV_BACK);
    EXPECT_EQ("Page A", b.title());
    EXPECT_EQ("Page A", b.titleField());
    EXPECT_EQ(a, b.urlField());

    // The history: both pages, A current.
    b.command(ID_HISTORY);
    ASSERT_TRUE(f->m_historydialog);
    auto* list =
        dynamic_cast<CListBox*>(f->m_historydialog->GetDlgItem(static_cast<int>(IDC_HISTORYLIST)));
    ASSERT_TRUE(list);
    ASSERT_EQ(2, list->GetCount());
    CString line;
    list->GetText(1, line);
    EXPECT_STREQ(bUrl.c_str(), line.c_str());
    EXPECT_EQ(0, list->GetCurSel());

    // The menus and the toolbar as the shown page leaves them.
    for (UINT id : {ID_EDIT_FIND, ID_HOTLIST_ADDCURRENTTOHOTLIST, ID_HOME, ID_NAV_FOWARD})
        EXPECT_TRUE(b.enabled(id)) << id;
    for (UINT id : {ID_FILE_SAVE, ID_EDIT_COPY, ID_HELP_INDEX})
        EXPECT_FALSE(b.enabled(id)) << id;
    EXPECT_TRUE(b.checked(ID_SHOW_CUR_URL));
    f->OnIdleUpdateCmdUI();
    CToolBar& tool = f->m_wndToolBar;
    ASSERT_EQ(17, tool.GetCount());
    const struct {
        int slot;
        bool enabled;
    } buttonStates[] = {{0, true}, {1, false}, {3, true},   {4, true},  {6, true},
                        {7, true}, {9, false}, {10, false}, {12, true}, {16, true}};
    for (const auto& sl : buttonStates)
        EXPECT_EQ(sl.enabled, tool.IsButtonEnabled(sl.slot) != FALSE) << "slot " << sl.slot + 1;

    // Forward again, from the toolbar.
    CRect forward;
    tool.GetItemRect(4, &forward);
    platform::PostClick(
        &tool, CPoint((forward.left + forward.right) / 2, (forward.top + forward.bottom) / 2));
    platform::ProcessPendingMessages();
    EXPECT_EQ("Page B", b.title());
}

TEST(Browser, TheProgramStartsOffscreenFromItsSettingsAndFetchesItsHomePage) {
    ScriptedServer server;
    server.reply("/home.html",
                 {{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<TITLE>Home</TITLE>"}});
    ASSERT_TRUE(server.start());
    ScopedHome home;
    home.write("wveltra.ini", "[Main]\nAutoload Home Page=yes\n[HotList]\nURL0=" +
                                  server.url("/home.html") + "\n");
    ChildProcess program;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(program.start({VELTRA_WVELTRA}));
    bool fetched = false;
    for (int i = 0; i < 200 && !fetched; ++i) {
        fetched = !server.requestLines().empty();
        if (!fetched)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(fetched) << "the home page was fetched at start-up";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(program.running()) << "the browser runs its message loop";
    program.stop();
}

// A signal ends the program through its usual shut-down and then by that
// signal: while it runs its message loop with a temporary file of a viewer's,
// and while its start-up fetch waits on a server that never answers or shows
// its "Can't access" box.
TEST(Browser, SigtermAndSigintEndTheProgramAsClosingItDoes) {
    enum class Home { Viewer, Silent, Refused };
    const struct {
        int signo;
        Home home;
    } cases[] = {
        {SIGTERM, Home::Viewer}, {SIGINT, Home::Viewer},   {SIGTERM, Home::Silent},
        {SIGINT, Home::Silent},  {SIGTERM, Home::Refused},
    };
    for (const auto& c : cases) {
        const int signo = c.signo;
        const std::string name = "signal " + std::to_string(signo) + ", home " +
                                 std::to_string(static_cast<int>(c.home));
        // The viewer's home page is handed to a viewer, so a temporary file
        // lies in the private folder while the program runs.
        ScriptedServer server;
        server.reply("/notes.txt",
                     {{"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nsome notes\n"}});
        server.reply("/never.html", {{"", "late"}, 120000});
        ASSERT_TRUE(server.start());
        ScopedHome home;
        TempDir tmp;
        std::string marker = home.path("viewer-ran");
        home.write("viewer.sh", "#!/bin/sh\necho \"$1\" > \"" + marker + ".tmp\" && mv \"" +
                                    marker + ".tmp\" \"" + marker + "\"\n");
        chmod(home.path("viewer.sh").c_str(), 0755);
        std::string address = c.home == Home::Viewer ? server.url("/notes.txt")
                              : c.home == Home::Silent
                                  ? server.url("/never.html")
                                  : "http://127.0.0.1:" + std::to_string(FreePort()) + "/";
        home.write("wveltra.ini", "[Main]\nAutoload Home Page=yes\n[HotList]\nURL0=" + address +
                                      "\n[Viewers]\nTYPE0=text/plain\ntext/plain=" +
                                      home.path("viewer.sh") + " %ls\n");
        pid_t pid = spawnProgram({"TMPDIR=" + tmp.path(), "QT_QPA_PLATFORM=offscreen"});
        ASSERT_GT(pid, 0);
        if (c.home == Home::Viewer) {
            for (int i = 0; i < 400 && !std::filesystem::exists(marker); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::string file = home.read("viewer-ran");
            if (!file.empty() && file.back() == '\n')
                file.pop_back();
            EXPECT_EQ(0u, file.rfind(tmp.path() + "/veltra-", 0)) << file;
            EXPECT_TRUE(std::filesystem::exists(file)) << file;
        } else {
            for (int i = 0; i < 400 && c.home == Home::Silent && server.requestLines().empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // The fetch waits, or its box is up.
            std::this_thread::sleep_for(std::chrono::seconds(2));
        }

        kill(pid, signo);
        int status = waitForEnd(pid, 30);
        ASSERT_NE(-1, status) << name << ": the signal did not end the program";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signo)
            << name << ", status " << status;
        // (Qt may keep its runtime folder there too.)
        for (const auto& entry : std::filesystem::directory_iterator(tmp.path()))
            EXPECT_NE(0u, entry.path().filename().string().rfind("veltra-", 0))
                << name << ", " << entry.path()
                << ": the private folder and its temporary file are removed";
    }
}

// A missing inline image is fetched from inside the paint pass: it never
// raises a box there, on the first paint, on a scroll or on a resize; the
// placeholder and the progress line tell of it.
TEST(Browser, AMissingInlineImageShowsNoBoxWhilePainting) {
    NginxServer nginx;
    std::string text;
    for (int i = 0; i < 80; ++i)
        text += "<P>Line " + std::to_string(i) + " of the page.";
    nginx.put("page.html", "<TITLE>Gone</TITLE><P><IMG SRC=\"missing.gif\">" + text +
                               "<P><IMG SRC=\"gone.xbm\">");
    ASSERT_TRUE(nginx.start()) << nginx.errorLog();
    Browser b;
    ASSERT_TRUE(b.start());
    CMainFrame* f = b.frame();
    ASSERT_TRUE(f);
    ASSERT_EQ(1, b.view()->LoadDocument(nginx.url("/page.html").c_str(), 0, 0, 0));
    platform::ProcessPendingMessages();
    EXPECT_EQ(std::vector<std::string>{}, b.messages()) << "the first paint";
    // The layout fetches both images; the later one's failure is shown last.
    EXPECT_EQ("HTAccess: Can't access `" + nginx.url("/gone.xbm") + "'",
              std::string(f->m_wndStatusBar.GetPaneText(0).c_str()));

    for (int i = 0; i < 4; ++i) {
        platform::PostKey(b.view(), VK_NEXT);
        platform::ProcessPendingMessages();
    }
    ASSERT_GT(b.view()->GetScrollPosition().y, 0) << "the page scrolled";
    EXPECT_EQ(std::vector<std::string>{}, b.messages()) << "scrolling";
    platform::PostKey(b.view(), VK_HOME);
    platform::ProcessPendingMessages();
    for (int width : {500, 700, 450, 800}) {
        f->MoveWindow(0, 0, width, 500);
        platform::ProcessPendingMessages();
    }
    EXPECT_EQ(std::vector<std::string>{}, b.messages()) << "resizing";

    // Each image was tried four times and then given up, with the placeholder.
    int images = 0;
    for (CHyperTextObj* o = b.doc()->GetObjList(); o; o = o->Next())
        if (o->m_Image) {
            ++images;
            EXPECT_EQ(1, o->m_Image->bLoaded) << o->m_Image->m_Addr.c_str();
            EXPECT_EQ(0, o->m_Image->m_retry) << o->m_Image->m_Addr.c_str();
            EXPECT_EQ(nullptr, o->m_Image->m_hBitmap);
        }
    EXPECT_EQ(2, images);
    EXPECT_NE(std::string::npos,
              std::string(f->m_wndStatusBar.GetPaneText(0).c_str()).find("Can't access `"));
}

// A body that never ends, from a server or a device file: the page stops at
// the memory limit, the load fails with one box and one out-of-memory line,
// the page shown before stays shown, and the memory held is under the limit.
TEST(Browser, ABodyThatNeverEndsFailsAtTheMemoryLimit) {
    ScriptedServer server;
    server.reply("/a.html",
                 {{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<TITLE>Page A</TITLE>a"}});
    server.reply("/endless.html",
                 {{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<TITLE>Endless</TITLE>"}});
    server.endless("/endless.html", "<P>more <B>text</B> <A HREF=x.html>and a link</A>\n");
    server.reply("/endless.txt", {{"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n"}});
    server.endless("/endless.txt", "line of text\n");
    // A title and an attribute value that never end.
    server.reply("/title.html", {{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<TITLE>"}});
    server.endless("/title.html", "title text ");
    server.reply("/value.html", {{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<A HREF=\""}});
    server.endless("/value.html", "x");
    ASSERT_TRUE(server.start());
    Browser b("");
    ASSERT_TRUE(b.start());
    ASSERT_EQ(1, b.view()->LoadDocument(server.url("/a.html").c_str(), 0, 0, 0));
    ASSERT_EQ("Page A", b.title());

    const std::string endless[] = {server.url("/endless.html"), server.url("/endless.txt"),
                                   server.url("/title.html"), server.url("/value.html"),
                                   "file:///proc/self/pagemap"};
    for (const std::string& address : endless) {
        SCOPED_TRACE(address);
        b.modals.clear();
        // Room for half a megabyte more: names and values grow 128 bytes at
        // a time, which a sanitizer's copying reallocation makes slow.
        DWORD limit = platform::HeldBytes() + 512u * 1024;
        platform::SetHoldLimit(limit);
        CapturedOutput out;
        EXPECT_EQ(0, b.view()->LoadDocument(address.c_str(), 0, 0, 0));
        platform::ClearHoldLimit();
        EXPECT_LE(platform::HeldBytes(), limit);
        ASSERT_EQ(1u, b.messages().size());
        EXPECT_NE(std::string::npos, b.messages()[0].find("Can't access")) << b.messages()[0];
        int lines = 0;
        for (const std::string& line : out.lines)
            if (line.find("out of memory") != std::string::npos)
                ++lines;
        EXPECT_EQ(1, lines) << out.all().substr(0, 400);
        EXPECT_EQ("Page A", b.title());
        EXPECT_EQ(server.url("/a.html"), b.urlField());
    }
}
