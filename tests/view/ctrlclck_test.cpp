/*
 * Runs the dialog that picks a MIME class and subclass, alone and as part of loading a document. A
 * modal responder takes the user's place: it records the request, finds the live dialog from its
 * window and lets the test's own function work the lists and choose the answer. The settings have
 * to be written and the conversions registered before the dialog opens, since its lists are filled
 * from them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/doclist.h"
#include "fixtures.h"
#include "hosted.h"
#include "library/htformat.h"
#include "library/htinit.h"
#include "platform/testing/modal.h"
#include "platform/testing/windows.h"
#include "resources/resource.h"
#include "view/ctrlclck.h"
#include "view/winvevw.h"

namespace {

std::vector<std::string> lines(const CListBox& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i) {
        CString s;
        list.GetText(i, s);
        out.emplace_back(s.c_str());
    }
    return out;
}

// Gives an empty string when no line is selected, since LB_ERR is not a valid index for GetText.
std::string selected(const CListBox& list) {
    CString s;
    if (list.GetCurSel() != LB_ERR)
        list.GetText(list.GetCurSel(), s);
    return s.c_str();
}

// The view on a private settings folder with the built-in conversions and
// two viewers; the type dialog is worked by `work` and answered with its
// result.
class LoadAsType : public ::testing::Test {
  protected:
    void SetUp() override {
        MakeDocListEmpty();
        HTFormatCleanup();
        home.write("wveltra.ini", "[Document Caching]\nNumber=20\n[Viewers]\nTYPE0=video/mpeg\n"
                                  "video/mpeg=mpeg_play %s\nTYPE1=oddtype\noddtype=odd %s\n");
        // A request that is not the type dialog, or that comes while `work` is empty, is answered
        // with Cancel. The lambda holds `this`, so TearDown has to take it out again before the
        // fixture goes.
        platform::SetModalResponder([this](const platform::ModalRequest& r) {
            asked.push_back(r);
            auto* dialog = dynamic_cast<CCtrlClck*>(CWnd::FromHandle(r.window));
            return dialog && work ? work(*dialog) : IDCANCEL;
        });
        view = HostView(frame, &start, CRect(0, 0, 400, 300));
        ASSERT_NE(nullptr, view);
        RegisterResources();
        HTFormatInit();
    }
    void TearDown() override {
        frame->DestroyWindow();
        platform::ProcessPendingMessages();
        platform::SetModalResponder(nullptr);
        MakeDocListEmpty();
        HTFormatCleanup();
    }
    ScopedHome home;
    CWinveltrDoc start;
    CFrameWnd* frame = nullptr;
    CWinveltrView* view = nullptr;
    std::vector<platform::ModalRequest> asked;
    std::function<int(CCtrlClck&)> work;
};

} // namespace

TEST_F(LoadAsType, ListsFilledOnceAndTheChoiceSurvivesARepaint) {
    // Catches the debug output, where the search for the "iRet" line looks after the dialog has
    // closed.
    CapturedOutput debug;
    std::vector<std::string> classes, texts, audios, afterRepaint;
    std::string subclassAfterRepaint;
    work = [&](CCtrlClck& d) {
        EXPECT_EQ("Load File as Type", asked.back().caption);
        classes = lines(d.m_ListBox_MimeClass);
        texts = lines(d.m_ListBox_MimeSubclass);
        EXPECT_EQ("text", selected(d.m_ListBox_MimeClass));
        // Choosing a subclass, then a repaint: the choice stays.
        d.m_ListBox_MimeSubclass.SetCurSel(1);
        d.Invalidate(TRUE);
        platform::ProcessPendingMessages();
        // A further paint on top of the posted one. If painting filled the lists again, the
        // selected line would not stay at "plain".
        d.OnPaint();
        subclassAfterRepaint = selected(d.m_ListBox_MimeSubclass);
        // Another class, through the list's notification.
        d.m_ListBox_MimeClass.SetCurSel(d.m_ListBox_MimeClass.FindStringExact(-1, "audio"));
        // SetCurSel sends no notification to the parent, so the selection change is sent by hand;
        // it is what refills the subclass list.
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_MIMECLASS, LBN_SELCHANGE), 0);
        audios = lines(d.m_ListBox_MimeSubclass);
        return IDCANCEL;
    };
    CCtrlClck dialog;
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ((std::vector<std::string>{"audio", "text", "video"}), classes)
        << "each class once, sorted; a name without '/' is left out";
    EXPECT_EQ((std::vector<std::string>{"html", "plain"}), texts);
    EXPECT_EQ("plain", subclassAfterRepaint);
    EXPECT_EQ((std::vector<std::string>{"basic", "x-aiff"}), audios);
    EXPECT_NE(std::string::npos, debug.all().find("iRet= -1 \r\n"));
    EXPECT_TRUE(dialog.m_MimeClass.IsEmpty()) << "Cancel stores nothing";
}

TEST_F(LoadAsType, TheResultAndTheForcedTypeReachTheFetch) {
    const struct {
        int subclass; // line of the subclass list, -1 for none
        const char *mimeClass, *mimeSubclass;
    } cases[] = {{0, "text", "html"}, {-1, "text", ""}};
    for (const auto& c : cases) {
        work = [&](CCtrlClck& d) {
            d.m_ListBox_MimeSubclass.SetCurSel(c.subclass);
            return IDOK;
        };
        CCtrlClck dialog;
        ASSERT_EQ(IDOK, dialog.DoModal());
        EXPECT_STREQ(c.mimeClass, dialog.m_MimeClass.c_str());
        EXPECT_STREQ(c.mimeSubclass, dialog.m_MimeSubclass.c_str());
    }

    // A text file loaded as HTML is parsed: its heading is a heading.
    home.write("notes.txt", "<TITLE>Notes</TITLE><H1>Heading</H1>body");
    std::string address = "file://" + home.path("notes.txt");
    work = [](CCtrlClck& d) {
        d.m_ListBox_MimeSubclass.SetCurSel(d.m_ListBox_MimeSubclass.FindStringExact(-1, "html"));
        return IDOK;
    };
    // The last argument of 1 asks for the type dialog, which the function above answers with
    // text/html.
    ASSERT_EQ(1, view->LoadDocument(address.c_str(), 0, 0, 1));
    CWinveltrDoc* doc = view->GetDocument();
    ASSERT_NE(nullptr, doc);
    EXPECT_STREQ("Notes", doc->getTitle()->c_str());
    bool heading = false;
    for (CHyperTextObj* o = doc->GetObjList(); o; o = o->Next())
        heading = heading || (o->GetString() && *o->GetString() == "Heading");
    EXPECT_TRUE(heading);

    // Cancel loads nothing.
    work = nullptr;
    home.write("other.txt", "other");
    // With `work` empty the responder cancels. The load reports 0 and the earlier document stays
    // in the view.
    EXPECT_EQ(0, view->LoadDocument(("file://" + home.path("other.txt")).c_str(), 0, 0, 1));
    EXPECT_EQ(doc, view->GetDocument());
}
