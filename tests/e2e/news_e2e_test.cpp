// The whole browser against a real news server: the group list, a group
// index and an article shown as pages, each reached by following a link.
#include <gtest/gtest.h>

#include <string>

#include "browser.h"
#include "library/testing.h"
#include "servers.h"

namespace {

// Walks from the group list to an index, an article, the article it refers to and back to the
// index, checking what is shown at each step. The server starts before the Browser is made,
// because its address goes into the settings the Browser begins with. Each link is looked up on
// the page now shown, and a missing one ends the test before it is clicked. The fixture clears the
// news code's state on both sides.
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
    CHyperTextObj* group = b.objectWithText("veltra.test", true);
    ASSERT_TRUE(group) << "the group list links the group";

    b.click(group);
    EXPECT_EQ("news:veltra.test", b.url());
    EXPECT_EQ("Newsgroup veltra.test,  Articles 1-4", b.title());
    EXPECT_FALSE(b.objectWithText("\r", false)) << "no line's CR is drawn";
    CHyperTextObj* reply = b.objectWithText("Re: First article", true);
    ASSERT_TRUE(reply) << "the index links each article";

    b.click(reply);
    // The address has the message id without the angle brackets that the reference link below
    // shows.
    EXPECT_EQ("news:second@veltra.test", b.url());
    EXPECT_EQ(" Re: First article", b.title());
    // A lone dot ends an article in NNTP, so a line that merely begins with one must not cut the
    // text short.
    EXPECT_TRUE(b.objectWithText("a line that begins with a dot", false));
    CHyperTextObj* reference = b.objectWithText("<first@veltra.test>", true);
    ASSERT_TRUE(reference) << "the references are links";

    b.click(reference);
    EXPECT_EQ(" First article", b.title());
    EXPECT_TRUE(b.objectWithText("The first article of the group.", false));
    CHyperTextObj* group2 = b.objectWithText("veltra.test", true);
    ASSERT_TRUE(group2) << "the newsgroups are links";
    b.click(group2);
    EXPECT_EQ("news:veltra.test", b.url());
    EXPECT_TRUE(b.messages().empty());
}
