/*
 * Loads pages over HTTP from a real nginx and from a server with scripted replies, and checks the
 * result, the chosen type, the delivered bytes and the message boxes. The `Loads` fixture puts
 * recording converters in place of the page display, so `chosenType` and `record` tell what one
 * load delivered; both keep their values until a test clears them. The last test records nothing
 * and lets the real streams build documents, which it reads through the document list. The
 * conversion table is shared by the whole process, so every test here starts by emptying it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/doclist.h"
#include "document/htext.h"
#include "fixtures.h"
#include "library/htaccess.h"
#include "library/htfile.h"
#include "library/htformat.h"
#include "library/htfwrite.h"
#include "library/htinit.h"
#include "library/htupcall.h"
#include "library/winutils.h"
#include "platform/kernel/files.h"
#include "recorders.h"
#include "servers.h"

namespace {

// Lives outside the fixture because a converter is a plain function with no object to write to. It
// stays empty when no converter was called.
std::string chosenType;

// Serves both registered types, so it notes the type of the chosen presentation before handing the
// stream to the recorder.
HTStream* TypedConverter(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink) {
    chosenType = HTAtom_name(pres->rep);
    return RecordingConverter(pres, anchor, sink);
}

// Makes bytes that look random but are the same for the same `n`, so a file can be compared after
// its trip. The unsigned product wraps by definition, and bits 16 to 23 are taken because the low
// bits of such a generator repeat quickly.
std::string bytesOfSize(std::size_t n) {
    std::string s(n, '\0');
    unsigned x = 12345;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return s;
}

// Loads with the pages of HTML and plain text recorded, a private settings
// folder and answered message boxes.
class Loads : public ::testing::Test {
  protected:
    void SetUp() override {
        // Emptying the tables first drops what an earlier test registered. The two typed
        // converters are added after HTFormatInit, on top of its own conversions.
        HTFormatCleanup();
        HTFileCleanup();
        chosenType.clear();
        SetConverterRecord(&record);
        HTFormatInit();
        HTSetConversion("text/plain", "www/present", TypedConverter, 1.0f, 0, 0);
        HTSetConversion("text/html", "www/present", TypedConverter, 1.0f, 0, 0);
    }
    void TearDown() override {
        // The recorder holds a pointer to the member `record`, so it is taken away before the
        // fixture is destroyed.
        SetConverterRecord(nullptr);
        HTFormatCleanup();
        HTFileCleanup();
    }
    ScopedHome home;
    AnsweredModals modals;
    Record record;
};

} // namespace

TEST_F(Loads, PagesTextAndFilesFromNginx) {
    NginxServer nginx;
    const std::string index = "<title>Home</title>\n<a href=\"plain.txt\">text</a>\n"
                              "<a href=\"sub/pic.gif\">picture</a>\n";
    // The length 13 is needed because the literal holds zero bytes; without it the string would
    // end after seven. The added line end and the byte 0xFF would show any conversion of text.
    const std::string gif = std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13) + "\r\n\xff";
    // 3,145,745 bytes: 17 more than 3 MiB, so copying in blocks of a power of two larger than 1
    // ends with a part-filled block.
    const std::string large = bytesOfSize(3 * 1024 * 1024 + 17);
    nginx.put("index.html", index);
    nginx.put("plain.txt", "one\r\ntwo\n");
    nginx.put("sub/pic.gif", gif);
    nginx.put("large.bin", large);
    ASSERT_TRUE(nginx.start()) << nginx.errorLog();

    EXPECT_EQ(1, HTLoadAbsolute(nginx.url("/index.html").c_str(), 0, nullptr));
    EXPECT_EQ("text/html", chosenType);
    EXPECT_EQ(index, record.bytes);
    EXPECT_EQ(1, record.ended);
    EXPECT_EQ(1, record.freed);

    // Clears the first page's bytes, so the next comparison sees this load alone.
    record = Record{};
    EXPECT_EQ(1, HTLoadAbsolute(nginx.url("/plain.txt").c_str(), 0, nullptr));
    EXPECT_EQ("text/plain", chosenType);
    EXPECT_EQ("one\r\ntwo\n", record.bytes);
    EXPECT_TRUE(modals.asked().empty());

    // Load to disk: the file gets the body exactly, without the header.
    for (const char* path : {"/sub/pic.gif", "/large.bin", "/index.html"}) {
        std::string file = home.path("saved");
        // Creating the file again cuts it to nothing, so each of the three bodies starts in an
        // empty file.
        HFILE fp = _lcreat(file.c_str(), 0);
        ASSERT_NE(HFILE_ERROR, fp);
        EXPECT_EQ(1, HTLoadToStream(nginx.url(path).c_str(), 0, HTFWriter_new(fp))) << path;
        // Closed before the file is read back for the comparison.
        _lclose(fp);
        // The second character of the path picks the expected body: `s` for the picture, `l` for
        // the large file, otherwise the index.
        std::string want = path[1] == 's' ? gif : path[1] == 'l' ? large : index;
        // Compared inside EXPECT_TRUE so that a difference prints the path and not megabytes of
        // bytes.
        EXPECT_TRUE(home.read("saved") == want) << path;
    }

    // No way to show a GIF yet, and a missing page: both fail with the box.
    EXPECT_EQ(0, HTLoadAbsolute(nginx.url("/sub/pic.gif").c_str(), 0, nullptr));
    EXPECT_EQ(0, HTLoadAbsolute(nginx.url("/nothing.html").c_str(), 0, nullptr));
    ASSERT_EQ(2u, modals.asked().size());
    for (const auto& box : modals.asked()) {
        EXPECT_EQ(0u, box.text.find("HTAccess: Can't access `http://127.0.0.1:")) << box.text;
        EXPECT_EQ("Veltra", box.caption);
    }
}

TEST_F(Loads, FaultyRepliesFromTheScriptedServer) {
    struct Case {
        const char* path;
        std::vector<std::string> chunks;
        int delay_ms;
        int result;       // HTLoadAbsolute's answer
        const char* type; // the type the page was shown as; "" for none
        std::string shown;
    };
    // 1510 bytes with the line end, and the status line below 1515, so neither fits a buffer of
    // 1500.
    const std::string longLine = "X-Long: " + std::string(1500, 'a') + "\r\n";
    const std::string longStatus = "HTTP/1.0 200 " + std::string(1500, 'x') + "\r\n";
    // `result` is separate from `type` and `shown`: `/midbody` announces 100 bytes and sends 9, so
    // its page is chosen and partly shown, yet the load counts as failed. A reply with no status
    // line is shown whole as HTML, and a 200 reply with no Content-Type as plain text. `/cut`
    // splits the status line and a line end across chunks, 30 ms apart.
    const Case cases[] = {
        {"/old.html", {"<p>old page\r\n"}, 0, 1, "text/html", "<p>old page\r\n"},
        {"/cut",
         {"HTTP/1.", "0 200 OK\r", "\nContent-Type: text/plain\r\n\r\ncut"},
         30,
         1,
         "text/plain",
         "cut"},
        {"/noheaders", {"HTTP/1.0 200 OK\r\n\r\nbody"}, 0, 1, "text/plain", "body"},
        {"/lf", {"HTTP/1.0 200 OK\nContent-Type: text/html\n\n<p>lf"}, 0, 1, "text/html", "<p>lf"},
        {"/crlf",
         {"HTTP/1.0 200 OK\r\nServer: s\r\nContent-Type: text/html\r\n\r\n<p>crlf"},
         0,
         1,
         "text/html",
         "<p>crlf"},
        {"/redirect",
         {"HTTP/1.0 302 Found\r\nLocation: /crlf\r\n\r\nmoved"},
         0,
         1,
         "text/plain",
         "moved"},
        {"/forbidden",
         {"HTTP/1.0 403 Forbidden\r\nServer: s\r\n\r\n<p>no"},
         0,
         1,
         "text/html",
         "Server: s\r\n\r\n<p>no"},
        {"/missing", {"HTTP/1.0 404 Not Found\r\n\r\ngone"}, 0, 0, "", ""},
        {"/error", {"HTTP/1.0 500 Internal Error\r\n\r\noops"}, 0, 0, "", ""},
        {"/unknown", {"HTTP/1.0 799 What\r\n\r\nodd"}, 0, 1, "text/plain", "odd"},
        {"/empty", {}, 0, 0, "", ""},
        {"/midbody",
         {"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly part"},
         0,
         0,
         "text/plain",
         "only part"},
        {"/longheader",
         {"HTTP/1.0 200 OK\r\n" + longLine + "Content-Type: text/html\r\n\r\n<p>"},
         0,
         1,
         "text/html",
         "<p>"},
        {"/longstatus",
         {longStatus + "Content-Type: text/html\r\n\r\n<p>after"},
         0,
         1,
         "text/html",
         "<p>after"},
    };
    ScriptedServer server;
    for (const Case& c : cases)
        server.reply(c.path, {c.chunks, c.delay_ms});
    ASSERT_TRUE(server.start());

    // The recorded boxes are not cleared between cases, so the expected number is a running total
    // that grows only with failed loads.
    std::size_t boxes = 0;
    for (const Case& c : cases) {
        record = Record{};
        chosenType.clear();
        EXPECT_EQ(c.result, HTLoadAbsolute(server.url(c.path).c_str(), 0, nullptr)) << c.path;
        EXPECT_EQ(c.type, chosenType) << c.path;
        EXPECT_EQ(c.shown, record.bytes) << c.path;
        if (c.result == 0)
            ++boxes;
        EXPECT_EQ(boxes, modals.asked().size()) << c.path << ": a failed load shows the box";
    }

    std::vector<std::string> lines = server.requestLines();
    // The loads run one after another, so request i belongs to case i. A redirection followed to
    // `/crlf` would add a line and break the count.
    ASSERT_EQ(std::size(cases), lines.size()) << "one request each: no redirection followed";
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(std::string("GET ") + cases[i].path + " HTTP/1.0", lines[i]);
    // Heads are counted from 1, unlike the vector of lines, so this is the request of the first
    // case.
    std::string head = server.requestHead(1);
    // The two text types appear twice because the fixture registers each of them on top of the
    // conversions from HTFormatInit.
    EXPECT_EQ("GET /old.html HTTP/1.0\r\nAccept: text/html\r\nAccept: text/plain\r\n"
              "Accept: text/plain\r\nAccept: text/html\r\nAccept: audio/x-aiff\r\n"
              "Accept: audio/basic\r\nHost: "
              "127.0.0.1:" +
                  std::to_string(server.port()) + "\r\n\r\n",
              head);
}

// Without recording pages: the real HTML stream builds the page's document,
// whose links resolve against the page's address.
TEST(PagesFromNginx, BuildDocuments) {
    InstallDocumentBuilder();
    ScopedHome home;
    AnsweredModals modals;
    // Leaves no recording converter behind, and the emptied list lets the checks below see only
    // documents built here.
    HTFormatCleanup();
    MakeDocListEmpty();
    NginxServer nginx;
    nginx.put("index.html", "<TITLE>Home</TITLE><H1>Welcome</H1>\n"
                            "<P>Read <A HREF=\"docs/a.html\">the docs</A> or <A "
                            "HREF=\"/plain.txt\">text</A>.\n");
    nginx.put("plain.txt", "first line\r\nsecond line\r\n");
    ASSERT_TRUE(nginx.start()) << nginx.errorLog();

    std::string index = nginx.url("/index.html");
    BeginFetch();
    ASSERT_EQ(1, HTLoadAbsolute(index.c_str(), 0, nullptr));
    CWinveltrDoc* doc = getLastNewDocument();
    ASSERT_NE(nullptr, doc);
    EXPECT_STREQ("Home", doc->getTitle()->c_str());
    EXPECT_STREQ(index.c_str(), doc->getURL()->c_str());
    std::vector<std::string> links, texts;
    // An object may have an anchor, a text, both or neither, so the two lists are filled
    // separately and null pointers are passed over.
    for (CHyperTextObj* o = doc->GetObjList(); o; o = o->Next()) {
        if (o->getAnchor())
            links.push_back(o->getAnchor()->c_str());
        if (o->GetString())
            texts.push_back(o->GetString()->c_str());
    }
    // The base is `/index.html`: the relative `docs/a.html` becomes `/docs/a.html`, and
    // `/plain.txt` starts at the server's root.
    EXPECT_EQ((std::vector<std::string>{nginx.url("/docs/a.html"), nginx.url("/plain.txt")}),
              links);
    EXPECT_EQ("Welcome", texts.at(0));

    std::string text = nginx.url("/plain.txt");
    BeginFetch();
    ASSERT_EQ(1, HTLoadAbsolute(text.c_str(), 0, nullptr));
    doc = getLastNewDocument();
    ASSERT_NE(nullptr, doc);
    ASSERT_NE(nullptr, doc->GetObjList());
    // The reply is copied in blocks, so its carriage returns stay in the text.
    EXPECT_STREQ("first line\r", doc->GetObjList()->GetString()->c_str());
    EXPECT_TRUE(modals.asked().empty());
    // The documents and the conversions outlive the test, so they are removed here for those that
    // follow.
    MakeDocListEmpty();
    HTFormatCleanup();
}
