#include "document/doclist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "library/winutils.h"
#include "platform/kernel/memory.h"

namespace {

class DocCache : public ::testing::Test {
  protected:
    void TearDown() override {
        SetShownDocument(nullptr);
        MakeDocListEmpty();
        BeginFetch();
        platform::NoteHeldBytes(-held_);
        WWW_TraceFlag = 0;
    }

    void Ini(const std::string& section) {
        home_.write("wveltra.ini", "[Document Caching]\r\n" + section);
    }

    // The build takes `bytes` of free memory.
    void Take(long long bytes) {
        platform::NoteHeldBytes(bytes);
        held_ += bytes;
    }

    // One successful fetch of a page, as the view runs it.
    CWinveltrDoc* Fetch(const char* url, long long bytes = 20000) {
        BeginFetch();
        CWinveltrDoc* doc = getNewDocument();
        doc->setURL(url);
        Take(bytes);
        EXPECT_EQ(doc, getLastNewDocument());
        return doc;
    }

    static std::vector<std::string> Urls() {
        std::vector<std::string> urls;
        POSITION pos = theDocList.GetHeadPosition();
        while (pos) {
            auto* obj = static_cast<CDocObj*>(theDocList.GetNext(pos));
            CString* url = obj->m_this->getURL();
            urls.push_back(url ? url->c_str() : "(none)");
        }
        return urls;
    }

    static DWORD HeadSize() { return static_cast<CDocObj*>(theDocList.GetHead())->dwSize; }

    // Makes the drop in free memory since the head entry was entered `bytes`.
    void DropSinceEntered(long long bytes) {
        long long dropped = static_cast<long long>(HeadSize()) - GetFreeSpace(0);
        Take(bytes - dropped);
    }

    ScopedHome home_;
    CapturedOutput out_;
    long long held_ = 0;
};

using Urls_t = std::vector<std::string>;

TEST_F(DocCache, SettingsBoundTheCacheByCountOrMemory) {
    struct Row {
        const char* ini;
        Urls_t kept; // after fetching a, b, c, d
    } rows[] = {
        {nullptr, {"d", "c"}},
        {"Number=0\r\n", {"d"}},
        {"Number=3\r\n", {"d", "c", "b", "a"}},
        {"Type=Numbers\r\nNumber=0\r\n", {"d"}},
        {"Type=x\r\nNumber=0\r\n", {"d"}},
        {"Type=\r\nNumber=0\r\n", {"d"}},
        {"Type=Memory\r\n", {"d", "c", "b", "a"}},
        {"Type=mem\r\n", {"d", "c", "b", "a"}},
        {"Type=m\r\nNumber=0\r\n", {"d", "c", "b", "a"}},
        {"Type=Memory\r\nMemory=0\r\n", {"d"}},
        // 50 KB holds two pages of 20000 bytes.
        {"Type=Memory\r\nMemory=50\r\n", {"d", "c", "b"}},
        // Only the low 16 bits count: 65586 KB is 50 KB.
        {"Type=Memory\r\nMemory=65586\r\n", {"d", "c", "b"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ini ? row.ini : "no section");
        if (row.ini)
            Ini(row.ini);
        else
            home_.write("wveltra.ini", "");
        for (const char* url : {"a", "b", "c", "d"})
            Fetch(url);
        EXPECT_EQ(row.kept, Urls());
        MakeDocListEmpty();
    }
}

TEST_F(DocCache, ReturningToAnEvictedPageMissesTheCache) {
    for (const char* url : {"a", "b", "c"})
        Fetch(url);
    EXPECT_EQ(nullptr, SearchForDocument("a", 1));
    EXPECT_NE(nullptr, SearchForDocument("b", 0));
}

TEST_F(DocCache, CountModeWritesEachEvictionWhateverTheTraceSwitch) {
    Ini("Number=0\r\n");
    WWW_TraceFlag = 0;
    CWinveltrDoc* a = Fetch("http://a/");
    a->setTitle("A");
    out_.lines.clear();
    Fetch("http://b/");
    EXPECT_EQ((Urls_t{"Deleting object to satisfy caching!\r\n", "List is now...\r\n",
                      "The doc list is empty!\r\n"}),
              out_.lines);

    Ini("Number=1\r\n");
    Fetch("http://c/")->setTitle("C");
    out_.lines.clear();
    Fetch("http://d/");
    EXPECT_EQ((Urls_t{"Deleting object to satisfy caching!\r\n", "List is now...\r\n", "C", ":",
                      "http://c/", "\r\n"}),
              out_.lines);
}

TEST_F(DocCache, MemoryModeWritesNothing) {
    Ini("Type=Memory\r\nMemory=0\r\n");
    Fetch("a");
    Fetch("b");
    EXPECT_TRUE(out_.lines.empty());
}

TEST_F(DocCache, ListingShowsTitleAndAddressWithoutPasswords) {
    ShowDocList();
    EXPECT_EQ((Urls_t{"The doc list is empty!\r\n"}), out_.lines);

    struct Row {
        const char* url;
        const char* title;
        const char* shown;
        const char* shownTitle;
    } rows[] = {
        {"ftp://joe:secret@host/pub", "T", "ftp://joe@host/pub", "T"},
        {"http://joe:secret@host", "T", "http://joe@host", "T"},
        {"ftp://token@host/pub", "T", "ftp://host/pub", "T"},
        {"http://host:8080/a:b@c", "T", "http://host:8080/a:b@c", "T"},
        {"news:a:b@c", "T", "news:a:b@c", "T"},
        // Control characters of a page are escaped.
        {"http://h/a\x1b[2Jb", "x\r\ny\x7f", "http://h/a\\x1B[2Jb", "x\\x0D\\x0Ay\\x7F"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        MakeDocListEmpty();
        CWinveltrDoc* doc = Fetch(row.url);
        doc->setTitle(row.title);
        out_.lines.clear();
        ShowDocList();
        EXPECT_EQ((Urls_t{row.shownTitle, ":", row.shown, "\r\n"}), out_.lines);
    }

    MakeDocListEmpty();
    BeginFetch();
    getNewDocument();
    out_.lines.clear();
    ShowDocList();
    EXPECT_EQ((Urls_t{":", "\r\n"}), out_.lines);
}

TEST_F(DocCache, AddressesMatchExactlyAndNearestTheHeadFirst) {
    Ini("Number=10\r\n");
    BeginFetch();
    getNewDocument(); // no address yet: never matched
    CWinveltrDoc* older = Fetch("http://h/Page");
    Fetch("http://h/other");
    CWinveltrDoc* newer = Fetch("http://h/Page");

    EXPECT_EQ(nullptr, SearchForDocument("http://h/page", 1));
    EXPECT_EQ(nullptr, SearchForDocument("http://h/Page#part", 1));
    EXPECT_EQ(nullptr, SearchForDocument("", 1));
    EXPECT_EQ(newer, SearchForDocument("http://h/Page", 0));

    SearchForDocument("http://h/other", 1);
    EXPECT_EQ("http://h/other", Urls().front());
    EXPECT_EQ(4u, Urls().size());

    EXPECT_EQ(1, SearchAndDestroy("http://h/Page", newer));
    EXPECT_EQ(newer, SearchForDocument("http://h/Page", 0));
    EXPECT_EQ(0, SearchAndDestroy("http://h/Page", newer));
    EXPECT_EQ(1, SearchAndDestroy("http://h/Page", nullptr));
    EXPECT_EQ(nullptr, SearchForDocument("http://h/Page", 0));
    EXPECT_EQ(2u, Urls().size());
    (void)older;
}

TEST_F(DocCache, SizeIsTheDropInFreeMemoryOr10240) {
    struct Row {
        long long taken;
        DWORD size;
    } rows[] = {{5000, 5000}, {0, 10240}, {-3000, 10240}};
    Take(10000); // room to give back
    for (const Row& row : rows) {
        SCOPED_TRACE(row.taken);
        BeginFetch();
        CWinveltrDoc* doc = getNewDocument();
        DropSinceEntered(row.taken);
        EXPECT_EQ(doc, getLastNewDocument());
        EXPECT_EQ(row.size, HeadSize());
        EXPECT_EQ(doc, getLastNewDocument()); // fixed once
        EXPECT_EQ(row.size, HeadSize());
    }

    BeginFetch();
    CWinveltrDoc* doc = getNewDocument();
    DropSinceEntered(7000);
    DocumentBuilt(doc);
    Take(1000);
    EXPECT_EQ(doc, getLastNewDocument());
    EXPECT_EQ(7000u, HeadSize());
}

TEST_F(DocCache, ShownAndUnfinishedDocumentsAreNeverEvicted) {
    struct Row {
        const char* ini;
    } rows[] = {{"Number=0\r\n"}, {"Type=Memory\r\nMemory=0\r\n"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ini);
        Ini(row.ini);
        CWinveltrDoc* shown = Fetch("shown");
        SetShownDocument(shown);
        Fetch("b");
        Fetch("c");
        EXPECT_EQ((Urls_t{"c", "shown"}), Urls());

        // A build that has not ended yet survives the next arrival.
        BeginFetch();
        getNewDocument()->setURL("partial");
        BeginFetch();
        getNewDocument()->setURL("e");
        EXPECT_EQ((Urls_t{"e", "partial", "shown"}), Urls());
        SetShownDocument(nullptr);
        MakeDocListEmpty();
    }
}

TEST_F(DocCache, UnfinishedEntryCountsAs10240InMemoryMode) {
    Ini("Type=Memory\r\nMemory=25\r\n");
    BeginFetch();
    getNewDocument()->setURL("failed"); // never fixed: holds the free-memory reading
    Fetch("b", 5000);
    Fetch("c", 5000);
    EXPECT_EQ((Urls_t{"c", "b", "failed"}), Urls());
}

TEST_F(DocCache, LastNewDocumentIsOnlyOneThisFetchEntered) {
    CWinveltrDoc* a = Fetch("a", 5000);
    DWORD size = HeadSize();
    BeginFetch(); // a fetch that went to an external viewer
    EXPECT_EQ(nullptr, getLastNewDocument());
    SearchForDocument("a", 1);
    EXPECT_EQ(nullptr, getLastNewDocument());
    EXPECT_EQ(size, HeadSize());

    BeginFetch();
    CWinveltrDoc* b = getNewDocument();
    b->setURL("b");
    EXPECT_EQ(1, SearchAndDestroy("b", a));
    EXPECT_EQ(nullptr, getLastNewDocument());
}

TEST_F(DocCache, FailedFetchDropsItsPartialDocument) {
    Ini("Number=10\r\n");
    CWinveltrDoc* a = Fetch("a");
    BeginFetch();
    getNewDocument()->setURL("b");
    FetchFailed();
    EXPECT_EQ((Urls_t{"a"}), Urls());
    EXPECT_EQ(nullptr, getLastNewDocument());

    BeginFetch();
    FetchFailed(); // entered nothing
    EXPECT_EQ((Urls_t{"a"}), Urls());

    BeginFetch();
    CWinveltrDoc* c = getNewDocument();
    c->setURL("c");
    SetShownDocument(c);
    FetchFailed();
    EXPECT_EQ((Urls_t{"c", "a"}), Urls());
    (void)a;
}

} // namespace
