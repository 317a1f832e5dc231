// The whole browser against a real news server: the group list, a group
// index and an article shown as pages, each reached by following a link.
#include <gtest/gtest.h>

#include <string>

#include "browser.h"
#include "platform/testing/input.h"
#include "platform/testing/news.h"
#include "platform/testing/windows.h"
#include "servers.h"

namespace {

CHyperTextObj* objectWithText(CWinveltrDoc* doc, const std::string& text, bool link) {
    for (CHyperTextObj* o = doc ? doc->GetObjList() : nullptr; o; o = o->Next())
        if ((!link || o->getAnchor()) && o->GetString() && o->GetString()->Find(text.c_str()) >= 0)
            return o;
    return nullptr;
}

void click(Browser& b, CHyperTextObj* o) {
    CPoint s = b.view()->GetScrollPosition();
    platform::PostClick(b.view(), CPoint(o->m_rect.left + 2 - s.x, o->m_rect.top + 2 - s.y));
    platform::ProcessPendingMessages();
}

class NewsBrowser : public ::testing::Test {
  protected:
    void SetUp() override { HTNewsForget(); }
    void TearDown() override { HTNewsForget(); }
};

} // namespace

TEST_F(NewsBrowser, TheListAnIndexAndAnArticleShowAndTheirLinksNavigate) {
    NewsServer server;
    ASSERT_TRUE(server.start());

    Browser b("[Services]\nNNTP_Server=" + server.server() + "\n");
    ASSERT_TRUE(b.start());
    b.onDialog = [&](const platform::ModalRequest& r) { return AnswerOpenURL(r, "news:*"); };
    b.command(ID_FILE_OPENURL);
    EXPECT_EQ("news:*", b.url());
    CHyperTextObj* group = objectWithText(b.doc(), "veltra.test", true);
    ASSERT_TRUE(group) << "the group list links the group";

    click(b, group);
    EXPECT_EQ("news:veltra.test", b.url());
    EXPECT_EQ("Newsgroup veltra.test,  Articles 1-3", b.title());
    CHyperTextObj* reply = objectWithText(b.doc(), "Re: First article", true);
    ASSERT_TRUE(reply) << "the index links each article";

    click(b, reply);
    EXPECT_EQ("news:second@veltra.test", b.url());
    EXPECT_EQ(" Re: First article", b.title());
    EXPECT_TRUE(objectWithText(b.doc(), "a line that begins with a dot", false));
    CHyperTextObj* reference = objectWithText(b.doc(), "<first@veltra.test>", true);
    ASSERT_TRUE(reference) << "the references are links";

    click(b, reference);
    EXPECT_EQ(" First article", b.title());
    EXPECT_TRUE(objectWithText(b.doc(), "The first article of the group.", false));
    CHyperTextObj* group2 = objectWithText(b.doc(), "veltra.test", true);
    ASSERT_TRUE(group2) << "the newsgroups are links";
    click(b, group2);
    EXPECT_EQ("news:veltra.test", b.url());
    EXPECT_TRUE(b.messages().empty());
}
