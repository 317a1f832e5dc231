// A personal annotation written in the Annotate window of the offscreen
// browser, on a page served by nginx: its link at the end of the page, the
// link kept over a restart of the application, and opened by a click.
#include <gtest/gtest.h>

#include <string>

#include "app/anndlg.h"
#include "app/testing.h"
#include "browser.h"
#include "platform/testing/input.h"
#include "platform/testing/windows.h"
#include "servers.h"

namespace {

CHyperTextObj* annotationLink(CWinveltrDoc* doc) {
    for (CHyperTextObj* o = doc ? doc->m_panList : nullptr; o; o = o->Next())
        if (o->getAnchor())
            return o;
    return nullptr;
}

void setField(UINT id, const char* text) {
    AnnotateWindow()->GetDlgItem(static_cast<int>(id))->SetWindowText(text);
}

} // namespace

TEST(Annotations, AWrittenNoteIsLinkedAtThePageEndSurvivesARestartAndOpens) {
    NginxServer nginx;
    nginx.put("a.html", "<TITLE>Page A</TITLE><H1>A</H1><P>Some text.");
    ASSERT_TRUE(nginx.start()) << nginx.errorLog();
    const std::string a = nginx.url("/a.html");
    TempDir store;
    const std::string ini = "[Annotations]\nDirectory=" + store.path() + "/notes\n";
    PanResetForTests();

    {
        Browser b(ini);
        ASSERT_TRUE(b.start());
        ASSERT_EQ(1, b.view()->LoadDocument(a.c_str(), 0, 0, 0));
        platform::ProcessPendingMessages();
        b.command(ID_ANNOTATE);
        ASSERT_TRUE(AnnotateWindow() && AnnotateWindow()->IsWindowVisible());
        setField(IDC_ANNAUTHOR, "Tester");
        setField(IDC_ANNTITLE, "My <note>");
        setField(IDC_ANNTEXT, "Remember this page.\nIt matters.");
        AnnotateWindow()->SendMessage(WM_COMMAND, IDC_COMMIT);
        platform::ProcessPendingMessages();
        EXPECT_FALSE(AnnotateWindow()->IsWindowVisible());
        CHyperTextObj* link = annotationLink(b.doc());
        ASSERT_TRUE(link);
        EXPECT_EQ(0, link->GetString()->Find("My <note>("));
        EXPECT_TRUE(b.messages().empty());
        b.stop();
    }

    // A new run: the store starts empty and reads the log again.
    PanResetForTests();
    Browser b(ini);
    ASSERT_TRUE(b.start());
    ASSERT_EQ(1, b.view()->LoadDocument(a.c_str(), 0, 0, 0));
    platform::ProcessPendingMessages();
    CHyperTextObj* link = annotationLink(b.doc());
    ASSERT_TRUE(link);
    EXPECT_EQ("file://" + store.path() + "/notes/PAN-1.htm",
              std::string(link->getAnchor()->c_str()));
    EXPECT_EQ("Page A", b.title());

    CPoint s = b.view()->GetScrollPosition();
    platform::PostClick(b.view(), CPoint(link->m_rect.left + 2 - s.x, link->m_rect.top + 2 - s.y));
    platform::ProcessPendingMessages();
    // The title and the heading show the "<" typed.
    EXPECT_EQ("My <note>", b.title());
    std::string page;
    for (CHyperTextObj* o = b.doc()->GetObjList(); o; o = o->Next())
        if (o->GetString())
            page += std::string(o->GetString()->c_str()) + "|";
    EXPECT_NE(std::string::npos, page.find("My <note>|")) << page;
    EXPECT_NE(std::string::npos, page.find("Tester")) << page;
    EXPECT_NE(std::string::npos, page.find("Remember this page.")) << page;
    PanResetForTests();
}
