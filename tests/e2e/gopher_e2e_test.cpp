// The whole browser against a real Gopher server: a menu shown as a page,
// its text item, sub-menu and search followed by their links, and the search
// bar of a searchable index; an item with no viewer, which fails as any load
// does; and an inline image that names a search page.
#include <gtest/gtest.h>

#include <string>

#include "browser.h"
#include "platform/testing/input.h"
#include "platform/testing/windows.h"
#include "servers.h"

namespace {

// Fills a local Gopher server with a small tree, opens its root menu and follows links by clicking
// where their text is drawn. openRoot comes first in the tests that use the server, since it puts
// the tree, starts both sides and yields the root address compared later. follow joins the lookup
// and the click. The lookup returns the first object that contains the text, limited on request to
// those with an anchor, and null without a document; it is repeated after a load because it walks
// the list of the document it is given.
CHyperTextObj* objectWithText(CWinveltrDoc* doc, const std::string& text, bool link) {
    for (CHyperTextObj* o = doc ? doc->GetObjList() : nullptr; o; o = o->Next())
        if ((!link || o->getAnchor()) && o->GetString() && o->GetString()->Find(text.c_str()) >= 0)
            return o;
    return nullptr;
}

// The object's rectangle is in page coordinates and the click in view coordinates, so the scroll
// position is taken off: a top of 500 with a scroll of 480 gives 500 + 2 - 480 = 22. The 2 puts
// the point inside the corner. Pending messages are processed before the return, so the caller can
// check the result at once.
void click(Browser& b, CHyperTextObj* o) {
    CPoint s = b.view()->GetScrollPosition();
    platform::PostClick(b.view(), CPoint(o->m_rect.left + 2 - s.x, o->m_rect.top + 2 - s.y));
    platform::ProcessPendingMessages();
}

// False means that no link holds the text and nothing was clicked. True says only that the click
// was made, so callers still check the address or the boxes.
bool follow(Browser& b, const std::string& text) {
    CHyperTextObj* link = objectWithText(b.doc(), text, true);
    if (!link)
        return false;
    click(b, link);
    return true;
}

void putTree(const GopherServer& server) {
    server.put("gophermap", "Welcome to the test tree\n"
                            "0About this server\t/about.txt\n"
                            "1A sub-menu\t/sub\n"
                            "7Search the tree\t/cgi-bin/search\n"
                            "IA picture\t/pic.gif\n"
                            "gA GIF\t/pic.gif\n");
    server.put("about.txt", "Hello over Gopher\r\nsecond line\r\n");
    server.put("sub/gophermap", "0Inner text\t/sub/inner.txt\n");
    server.put("sub/inner.txt", "inner words");
    server.put("pic.gif", "GIF89a");
    // The program answers with a menu line of its own: the words "red fox" give a text item
    // labelled "Result for red fox" that leads to /about.txt on this server.
    server.putProgram("cgi-bin/search",
                      "#!/bin/sh\n"
                      "printf '0Result for %s\\t/about.txt\\t127.0.0.1\\t%s\\r\\n' "
                      "\"$QUERY_STRING\" \"$SERVER_PORT\"\n");
}

// Serves the test tree from `server` and opens its root menu, whose address
// `root` receives, in the browser `b`.
void openRoot(GopherServer& server, Browser& b, std::string* root) {
    putTree(server);
    ASSERT_TRUE(server.start());
    *root = server.url("/");
    ASSERT_TRUE(b.start());
    // The address is captured by value, because the callback stays in `b` after this function has
    // returned.
    b.onDialog = [url = *root](const platform::ModalRequest& r) { return AnswerOpenURL(r, url); };
    b.command(ID_FILE_OPENURL);
    ASSERT_EQ(*root, b.url());
}

} // namespace

TEST(GopherBrowser, AMenuShowsAsAPageAndItsLinksAndSearchWork) {
    GopherServer server;
    Browser b;
    std::string root;
    // A failed ASSERT inside openRoot returns from openRoot only; this wrapper makes it end the
    // test too.
    ASSERT_NO_FATAL_FAILURE(openRoot(server, b, &root));
    EXPECT_TRUE(objectWithText(b.doc(), "Select one of:", false));
    EXPECT_TRUE(objectWithText(b.doc(), "Welcome to the test tree", false));
    EXPECT_FALSE(objectWithText(b.doc(), "Welcome to the test tree", true))
        << "an information line links nowhere";
    EXPECT_TRUE(objectWithText(b.doc(), "A picture", true));
    // Checked while hidden, so that its being visible on the search page shows a change.
    EXPECT_FALSE(b.frame()->m_wndSearchBar.IsWindowVisible());

    // The text item.
    ASSERT_TRUE(follow(b, "About this server"));
    // The address carries the item's type before the selector: type 0 and /about.txt give
    // /0/about.txt.
    EXPECT_EQ(server.url("/0/about.txt"), b.url());
    EXPECT_TRUE(objectWithText(b.doc(), "Hello over Gopher", false)) << "shown as plain text";

    // Back, and the sub-menu with its own link.
    b.command(ID_NAV_BACK);
    ASSERT_EQ(root, b.url());
    ASSERT_TRUE(follow(b, "A sub-menu"));
    EXPECT_EQ(server.url("/1/sub"), b.url());
    ASSERT_TRUE(follow(b, "Inner text"));
    EXPECT_EQ(server.url("/0/sub/inner.txt"), b.url());
    EXPECT_TRUE(objectWithText(b.doc(), "inner words", false));

    // The search item: a prompt page made here, with the search bar.
    b.command(ID_NAV_BACK);
    // Two steps back: from the inner text to the sub-menu, then to the root.
    b.command(ID_NAV_BACK);
    ASSERT_EQ(root, b.url());
    // Counted after the steps back, so that whatever they requested is already included.
    const std::size_t before = server.selectors().size();
    ASSERT_TRUE(follow(b, "Search the tree"));
    const std::string search = server.url("/7/cgi-bin/search");
    EXPECT_EQ(search, b.url());
    EXPECT_TRUE(objectWithText(b.doc(), "Please enter words to search for.", false));
    EXPECT_EQ(before, server.selectors().size()) << "the prompt page needs no connection";
    EXPECT_TRUE(b.frame()->m_wndSearchBar.IsWindowVisible());

    CWnd* field = b.frame()->m_wndSearchBar.GetDlgItem(static_cast<int>(IDC_SEARCHTEXT));
    ASSERT_TRUE(field);
    field->SetWindowText("red fox");
    b.command(IDC_SEARCHBUTTON);
    // The words are encoded for the address and sent plain: "red fox" is "?red+fox" here, but
    // reaches the server after the selector and a tab, with its space.
    EXPECT_EQ(search + "?red+fox", b.url());
    EXPECT_EQ("/cgi-bin/search\tred fox", server.selectors().back());
    EXPECT_TRUE(objectWithText(b.doc(), "Result for red fox", true));
    EXPECT_TRUE(b.messages().empty());
}

TEST(GopherBrowser, AnInlineImageThatNamesASearchPageFailsCleanly) {
    Browser b;
    ASSERT_TRUE(b.start());
    // The 7 after the slash makes this a search item, although the name ends like a picture's.
    b.home.write("page.html", "<TITLE>With image</TITLE><P>Before <IMG "
                              "SRC=\"gopher://1.2.3.4/7x.gif\"> after");
    std::string address = "file://" + b.home.path("page.html");
    b.onDialog = [&](const platform::ModalRequest& r) { return AnswerOpenURL(r, address); };
    b.command(ID_FILE_OPENURL);
    EXPECT_EQ("With image", b.title());
    // A repaint makes the view draw the page again, with the image that could not be loaded.
    b.view()->Invalidate();
    platform::ProcessPendingMessages();
    EXPECT_EQ("With image", b.title()) << "the page stays";
    EXPECT_TRUE(objectWithText(b.doc(), "after", false));
}

TEST(GopherBrowser, AnItemWithNoViewerGivesTheFailedLoadsBox) {
    GopherServer server;
    Browser b;
    std::string root;
    ASSERT_NO_FATAL_FAILURE(openRoot(server, b, &root));
    ASSERT_TRUE(follow(b, "A GIF"));
    EXPECT_EQ(root, b.url()) << "the page stays";
    // Fatal, because the first message is read next.
    ASSERT_EQ(1u, b.messages().size());
    EXPECT_EQ("HTAccess: Can't access `" + server.url("/g/pic.gif") + "'\r\n", b.messages()[0]);
}
