/*
 * Tests the HTTP client at three levels: whole loads over TCP against a TcpPeer thread, the reply
 * reader alone over a socket pair, and the MIME parser fed directly as a stream. At each level the
 * body ends in a recording stream, while chosenType keeps the input type that was picked. Progress
 * texts are gathered in progressLines, in the order the library reports them. These globals and
 * the conversion table outlive a single test, so the fixture clears them before every one.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "library/htaccess.h"
#include "library/htanchor.h"
#include "library/htfile.h"
#include "library/htformat.h"
#include "library/htinit.h"
#include "library/htmime.h"
#include "library/http.h"
#include "library/htupcall.h"
#include "library/winutils.h"
#include "platform/testing/sockets.h"
#include "platform/winsock/winsock.h"
#include "recorders.h"
#include "servers.h"

namespace {

using namespace std::chrono_literals;

HTFormat F(const char* name) {
    return HTAtom_for(name);
}

// HTReadHTTPReply and the loaders need the parent anchor, while the lookup by address gives a
// general one, hence the two steps.
HTParentAnchor* anchorOf(const std::string& address) {
    return HTAnchor_parent(HTAnchor_findAddress(address.c_str()));
}

// Sends `chunks` to `fd` with `gap` between them, then closes it; with
// `reset`, after another gap and with a reset instead of the orderly end.
void sendChunks(int fd, const std::vector<std::string>& chunks, std::chrono::milliseconds gap,
                bool reset = false) {
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        // The gap separates chunks, so there is none before the first. It gives the reader time to
        // take each chunk in a read of its own.
        if (i)
            std::this_thread::sleep_for(gap);
        const std::string& c = chunks[i];
        // A send may accept only part of the chunk, so the loop goes on from `done` until all of
        // it is out. An empty chunk sends nothing.
        for (std::size_t done = 0; done < c.size();) {
            // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise
            // SIGPIPE and end the whole test program.
            ssize_t n = ::send(fd, c.data() + done, c.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
    }
    if (reset) {
        // Lets the reader take the last chunk first, since a reset can discard data that has not
        // been read yet. Lingering for zero seconds is what makes the close below send the reset.
        std::this_thread::sleep_for(gap);
        ::linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    ::close(fd);
}

// A TCP server on 127.0.0.1 in a thread of the test: each connection's
// request head is kept and answered with the chunks.
class TcpPeer {
  public:
    // Port 0 lets the system choose a free port. The constructor does not throw on a socket
    // failure, so tests check ok() before they use port().
    explicit TcpPeer(std::vector<std::string> chunks, int port = 0,
                     std::chrono::milliseconds gap = 0ms, bool reset = false)
        : chunks_(std::move(chunks)), gap_(gap), reset_(reset) {
        listener_ = ::socket(AF_INET, ::SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Allows a fixed port to be bound again while connections from an earlier run are still
        // winding down.
        int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ::sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = ::htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener_, reinterpret_cast<::sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<::sockaddr*>(&a), &len) != 0) {
            ::close(listener_);
            // Marks the peer as not usable: ok() turns false, port() stays 0 and no thread is
            // started.
            listener_ = -1;
            return;
        }
        // Read back from the socket, because with port 0 the number is not known until after the
        // bind.
        port_ = ::ntohs(a.sin_port);
        // Started last, when the listener and the port are set, so the thread never sees them half
        // made.
        thread_ = std::thread([this] { serve(); });
    }
    // The thread has to be joined before the listener is closed, or it could poll a descriptor
    // that is closed or already reused. An idle thread notices the flag within one 20 ms poll.
    ~TcpPeer() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            ::close(listener_);
    }
    bool ok() const { return listener_ >= 0; }
    int port() const { return port_; }
    // Returns a copy made under the lock, because the server thread may add a request at the same
    // time.
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

  private:
    // Serves one connection at a time and gives each the same chunks, so one peer can answer
    // several loads in a row.
    void serve() {
        while (!stop_) {
            ::pollfd p{listener_, POLLIN, 0};
            // The short timeout brings the loop back to the stop flag; a blocking accept would
            // leave the destructor waiting for ever.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            std::string head;
            char buf[1024];
            // A request head ends at its first blank line. If the client closes earlier, what came
            // so far is still kept and answered.
            while (head.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                head.append(buf, static_cast<std::size_t>(n));
            }
            {
                // Stored before the reply is sent, so a client that has its answer finds the
                // request already listed. The block ends the lock before the sending, which may
                // sleep between chunks.
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(head);
            }
            sendChunks(fd, chunks_, gap_, reset_);
        }
    }
    std::vector<std::string> chunks_;
    std::chrono::milliseconds gap_;
    bool reset_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> requests_;
    // Declared last, so the members the thread uses are constructed before it and destroyed after
    // it.
    std::thread thread_;
};

// Both are file-level because the upcall and the converter are plain functions that cannot carry a
// fixture pointer.
std::vector<std::string> progressLines;
std::string chosenType;

// Records which input type the stream stack chose, then records the data.
HTStream* TypedConverter(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink) {
    chosenType = HTAtom_name(pres->rep);
    return RecordingConverter(pres, anchor, sink);
}

class Http : public ::testing::Test {
  protected:
    void SetUp() override {
        // The format and file tables are process-wide; they are emptied here and again in
        // TearDown, so rows set by one test do not reach the next.
        HTFormatCleanup();
        HTFileCleanup();
        progressLines.clear();
        chosenType.clear();
        HTUpcalls u{};
        u.showProgress = [](const char* t) { progressLines.push_back(t); };
        HTSetUpcalls(u);
        SetConverterRecord(&record);
    }
    void TearDown() override {
        // The converters must drop their pointer to the record before the fixture that holds it
        // goes away.
        SetConverterRecord(nullptr);
        HTFormatCleanup();
        HTFileCleanup();
        WWW_TraceFlag = 0;
    }
    // The built-in table with recording pages for HTML and plain text.
    void presentTextTypes() {
        // The test's rows follow the built-in ones, so they are the ones picked for these two
        // types. No row for image/gif is added, and StatusClasses relies on that for its failed
        // conversion.
        HTFormatInit();
        HTSetConversion("text/plain", "www/present", TypedConverter, 1.0f, 0, 0);
        HTSetConversion("text/html", "www/present", TypedConverter, 1.0f, 0, 0);
    }
    // Feeds `chunks` through a socket pair into the reply reader.
    int readReply(const std::vector<std::string>& chunks, const std::string& address,
                  HTStream* sink = nullptr, std::chrono::milliseconds gap = 0ms) {
        int fds[2];
        // A socket pair needs no port and no connection, so the reader can be tried without the
        // request side of the loader.
        EXPECT_EQ(0, ::socketpair(AF_UNIX, ::SOCK_STREAM | SOCK_CLOEXEC, 0, fds));
        winsock::SOCKET ours = platform::AdoptSocket(fds[0]);
        // The writer needs its own thread: chunks with gaps must arrive while the reader is
        // waiting for them.
        std::thread writer(sendChunks, fds[1], chunks, gap, false);
        // The reader expects socket numbers shifted by HT_SOCKET_OFFSET, so the raw handle cannot
        // be passed as it is.
        int status = HTReadHTTPReply(static_cast<int>(ours) + HT_SOCKET_OFFSET, address.c_str(),
                                     anchorOf(address), F("www/present"), sink, 0, nullptr);
        writer.join();
        // The reply reader leaves the socket open; closing it is up to the caller.
        winsock::closesocket(ours);
        return status;
    }
    ScopedHome home;
    Record record;
};

} // namespace

TEST_F(Http, RequestCarriesPathAcceptLinesNewestFirstAndHost) {
    // The first type has a viewer command and the second has none, yet both must appear among the
    // Accept lines.
    home.write("wveltra.ini", "[Viewers]\r\nTYPE0=image/jpeg\r\nimage/jpeg=xv %ls\r\n"
                              "TYPE1=video/mpeg\r\n");
    HTFormatInit();
    HTSetConversion("text/plain", "www/present", TypedConverter, 1.0f, 0, 0);
    // Quality 0.5 is written out as "; q=0.500", while a quality of 1 adds nothing to its line.
    HTSetConversion("text/html", "www/present", TypedConverter, 0.5f, 0, 0);
    // This row leads to text/plain, not to www/present, so it must not produce an Accept line.
    HTSetConversion("text/html", "text/plain", TypedConverter, 1.0f, 0, 0);
    TcpPeer peer({"HTTP/1.0 200 OK\r\n\r\n"});
    ASSERT_TRUE(peer.ok());
    std::string hostPort = "127.0.0.1:" + std::to_string(peer.port());

    struct Case {
        std::string address;
        std::string requestLine;
    };
    // No path is sent as "/", and the fragment is left out while the query stays. In the third
    // address the CR, LF, blanks and the bytes 7F and E9 are escaped, so the text after the line
    // break stays inside the request line and cannot become a header of its own.
    const Case cases[] = {
        {"http://" + hostPort, "GET / HTTP/1.0"},
        {"http://" + hostPort + "/a/b?x=1#frag", "GET /a/b?x=1 HTTP/1.0"},
        {"http://" + hostPort + "/x\r\nX-Evil: 1 y\x7f\xe9",
         "GET /x%0D%0AX-Evil:%201%20y%7F%E9 HTTP/1.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HT_DOCUMENT_LOADED, HTLoadHTTP(c.address.c_str(), anchorOf(c.address),
                                                 F("www/present"), nullptr, 0, nullptr));
    std::vector<std::string> got = peer.requests();
    // Stops the test on a wrong count, since the loop below uses the same index for the cases and
    // the requests.
    ASSERT_EQ(3u, got.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(cases[i].requestLine +
                      "\r\n"
                      // The test's own rows are the newest, then the viewers, then
                      // the built-in pages and sounds.
                      "Accept: text/html; q=0.500\r\n"
                      "Accept: text/plain\r\n"
                      "Accept: video/mpeg\r\n"
                      "Accept: image/jpeg\r\n"
                      "Accept: text/plain\r\n"
                      "Accept: text/html\r\n"
                      "Accept: audio/x-aiff\r\n"
                      "Accept: audio/basic\r\n"
                      "Host: " +
                      hostPort + "\r\n\r\n",
                  got[i]);
}

TEST_F(Http, ProgressTextsInOrderAndTheRequestInTheTrace) {
    presentTextTypes();
    TcpPeer peer({"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nhello"});
    ASSERT_TRUE(peer.ok());
    std::string address = "http://127.0.0.1:" + std::to_string(peer.port()) + "/t.txt";
    // Output is captured before the trace flag goes up, so the trace of the whole load is
    // collected.
    CapturedOutput out;
    WWW_TraceFlag = 1;
    EXPECT_EQ(HT_DOCUMENT_LOADED, HTLoadHTTP(address.c_str(), anchorOf(address), F("www/present"),
                                             nullptr, 0, nullptr));
    WWW_TraceFlag = 0;
    EXPECT_EQ("hello", record.bytes);
    // At least four, because lines that count the received bytes may follow these.
    ASSERT_GE(progressLines.size(), 4u);
    EXPECT_EQ((std::vector<std::string>{"Connecting to HTTP server...", "Connected...",
                                        "Sending Command...", "Reading response..."}),
              std::vector<std::string>(progressLines.begin(), progressLines.begin() + 4));
    std::string trace = out.all();
    EXPECT_NE(std::string::npos, trace.find("GET /t.txt HTTP/1.0\r\nAccept: text/html\r\n"));
    EXPECT_NE(std::string::npos, trace.find("----- Talking HTTP1.0 ! \r\n"));
    EXPECT_NE(std::string::npos, trace.find("Got Mime Object! \r\n"));
    // The blank before the closing quote stands where the CR of the status line was.
    EXPECT_NE(std::string::npos, trace.find("\"HTTP/1.0 200 OK \"\r\n"));
}

// The progress line's last count is the whole body, header lines not
// counted, and then the status bar goes back to its idle text.
TEST_F(Http, TheLastCountIsTheWholeBodyAndTheEndRestoresTheIdleText) {
    presentTextTypes();
    static std::vector<std::string>* lines = &progressLines;
    HTUpcalls u{};
    // The marker goes into the same list as the progress texts, so the list shows that the idle
    // text came after the last count.
    u.endProgress = [] { lines->push_back("(idle)"); };
    HTSetUpcalls(u);
    for (std::size_t size : {std::size_t{5}, std::size_t{290490}}) {
        progressLines.clear();
        lTransferFileBytes = 0; // the direct calls of the other cases count too
        // The body is sent as its first 700 bytes and the rest: 290490 gives 700 and 289790. For 5
        // bytes the first chunk holds it all, and the minimum makes the second start at 5, an
        // empty string; starting at 700 would throw.
        std::string body(size, 'b');
        TcpPeer peer({"HTTP/1.0 200 OK\r\nServer: test\r\nContent-Type: text/plain\r\n\r\n",
                      body.substr(0, 700), body.substr(std::min<std::size_t>(700, size))});
        ASSERT_TRUE(peer.ok());
        std::string address = "http://127.0.0.1:" + std::to_string(peer.port()) + "/big.txt";
        // HTLoadAbsolute reports success as 1, unlike HTLoadHTTP, which returns
        // HT_DOCUMENT_LOADED.
        EXPECT_EQ(1, HTLoadAbsolute(address.c_str(), 0, nullptr)) << size;
        ASSERT_GE(progressLines.size(), 2u);
        EXPECT_EQ("(idle)", progressLines.back());
        // The line just before the idle marker holds the final count, and the header bytes sent as
        // their own chunk are not in it.
        EXPECT_EQ("Transfering  big.txt: " + std::to_string(size) + " bytes",
                  progressLines[progressLines.size() - 2]);
    }
    // Replaced by one that does nothing, so that later tests do not add markers to progressLines.
    u.endProgress = [] {};
    HTSetUpcalls(u);
}

TEST_F(Http, PortEightyFallsBackToTheOldPortOnceAndOtherPortsDoNot) {
    presentTextTypes();
    // The second port is tried only when port 80 does not answer, so the test means nothing on a
    // machine where it does.
    if (WaitForPort(80, 50))
        GTEST_SKIP() << "something listens on port 80 here";
    // The port number is fixed by the client, so the peer must have exactly this one or the test
    // is skipped.
    TcpPeer old({"HTTP/1.0 200 OK\r\n\r\nold port"}, 2784);
    if (!old.ok())
        GTEST_SKIP() << "port 2784 is taken";

    // Checked first, while the peer's list is still empty, so a request sent by mistake would
    // stand out.
    int closed = FreePort();
    std::string other = "http://127.0.0.1:" + std::to_string(closed) + "/";
    EXPECT_GT(0, HTLoadHTTP(other.c_str(), anchorOf(other), F("www/present"), nullptr, 0, nullptr));
    EXPECT_TRUE(old.requests().empty()) << "a named port other than 80 gets no second try";

    CapturedOutput out;
    WWW_TraceFlag = 1;
    // Port 80 left out and port 80 spelled out must behave alike. Both loads write into the same
    // record, which is why the reply text appears twice in a row.
    for (const char* address : {"http://127.0.0.1/a.txt", "http://127.0.0.1:80/b.txt"})
        EXPECT_EQ(HT_DOCUMENT_LOADED,
                  HTLoadHTTP(address, anchorOf(address), F("www/present"), nullptr, 0, nullptr));
    WWW_TraceFlag = 0;
    EXPECT_EQ(2u, old.requests().size());
    EXPECT_EQ("old portold port", record.bytes);
    EXPECT_NE(std::string::npos,
              out.all().find("HTTP: Port 80 doesn't answer (status = -1). Trying good old port "
                             "2784...\r\n"));
}

TEST_F(Http, ConnectionFailuresAndBadAddresses) {
    // The null and empty addresses are turned down before the anchor matters, so none is given.
    EXPECT_EQ(-3, HTLoadHTTP(nullptr, nullptr, F("www/present"), nullptr, 0, nullptr));
    EXPECT_EQ(-2, HTLoadHTTP("", nullptr, F("www/present"), nullptr, 0, nullptr));
    std::string refused = "http://127.0.0.1:" + std::to_string(FreePort()) + "/";
    // A failed connection comes back as the negated socket error code, which keeps it apart from a
    // loaded document.
    EXPECT_EQ(-winsock::WSAECONNREFUSED, HTLoadHTTP(refused.c_str(), anchorOf(refused),
                                                    F("www/present"), nullptr, 0, nullptr));
    // Names under .invalid are reserved and do not resolve, so this fails at the name lookup. The
    // exact code is left open.
    EXPECT_GT(0,
              HTLoadHTTP("http://no-such-host.invalid/", anchorOf("http://no-such-host.invalid/"),
                         F("www/present"), nullptr, 0, nullptr));
}

TEST_F(Http, AReadErrorMidBodyFailsTheLoad) {
    presentTextTypes();
    // The header, "part" and the reset come 50 ms apart, so the stream already exists and holds
    // data when the error arrives.
    TcpPeer peer({"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n", "part"}, 0, 50ms, true);
    ASSERT_TRUE(peer.ok());
    std::string address = "http://127.0.0.1:" + std::to_string(peer.port()) + "/r.txt";
    // Unlike a close, which can be the normal end of a body, a reset must be reported even though
    // some text has been shown.
    EXPECT_EQ(-winsock::WSAECONNRESET, HTLoadHTTP(address.c_str(), anchorOf(address),
                                                  F("www/present"), nullptr, 0, nullptr));
    EXPECT_EQ(1, record.ended) << "what came is still ended and freed";
    EXPECT_EQ(1, record.freed);
}

TEST_F(Http, StatusLineAcrossShortReads) {
    presentTextTypes();
    // The breaks fall inside "HTTP", inside the number 200 and between CR and LF. The reader must
    // wait for more after "HT" instead of taking the reply for one without a status line.
    EXPECT_EQ(HT_DOCUMENT_LOADED,
              readReply({"HT", "TP/1.0 2", "00 OK\r", "\nContent-Type: text/html\r\n\r\n<p>hi"},
                        "http://h/page", nullptr, 20ms));
    EXPECT_EQ("text/html", chosenType);
    EXPECT_EQ("<p>hi", record.bytes);
    // The text is repeated while the status line is being pieced together, so at least three are
    // expected.
    EXPECT_GE(std::count(progressLines.begin(), progressLines.end(), "Reading response..."), 3);
}

TEST_F(Http, ThousandBytesWithoutALineEndAreDroppedFromAnHttp10Reply) {
    presentTextTypes();
    // "HTTP/1.0 200 OK" is 15 characters, and 985 more make exactly 1000 without a line end. The
    // gap lets the reader meet them before the second chunk, whose "yyy" is then taken as an
    // unknown header line.
    std::string first = "HTTP/1.0 200 OK" + std::string(985, 'x');
    EXPECT_EQ(HT_DOCUMENT_LOADED, readReply({first, "yyy\r\nContent-Type: text/html\r\n\r\nbody"},
                                            "http://h/p", nullptr, 50ms));
    EXPECT_EQ("text/html", chosenType) << "the rest still goes through the MIME parser";
    EXPECT_EQ("body", record.bytes);

    // Without a status line the same bytes are all content.
    record = Record{};
    // Longer than the 1000 bytes above, to show that the limit loses nothing when the reply has no
    // status line.
    std::string old(1200, 'z');
    EXPECT_EQ(HT_DOCUMENT_LOADED, readReply({old, "\nend"}, "http://h/p.txt", nullptr, 50ms));
    EXPECT_EQ(old + "\nend", record.bytes);
}

TEST_F(Http, StatusClasses) {
    presentTextTypes();
    struct Case {
        const char* reply;
        int status;
        const char* shown; // null: nothing reaches a stream
        const char* alert;
    };
    // Codes in the 400s and 500s other than 403 come back negated, with an alert and no stream.
    // The 403 page is shown with its header lines still in front. Redirects and unknown classes
    // are shown too, after an alert. A body of 5 bytes where 10 were announced is shown but
    // reported as incomplete. In the alerts a CR turns into a blank, so the row with bare newlines
    // has none.
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\n\r\nok", HT_DOCUMENT_LOADED, "ok", nullptr},
        {"HTTP/1.0 302 Found\r\nLocation: http://elsewhere/\r\n\r\nmoved", HT_DOCUMENT_LOADED,
         "moved", "WWW Alert:  Redirection response from server is not handled by this client\r\n"},
        {"HTTP/1.0 403 Forbidden\r\nServer: s\r\n\r\n<p>no", HT_DOCUMENT_LOADED,
         "Server: s\r\n\r\n<p>no", nullptr},
        {"HTTP/1.0 404 Not Found\r\n\r\ngone", -404, nullptr,
         "WWW Alert:  HTTP server at h replies: \n HTTP/1.0 404 Not Found \r\n"},
        {"HTTP/1.0 500 Oops\n\nbad", -500, nullptr,
         "WWW Alert:  HTTP server at h replies: \n HTTP/1.0 500 Oops\r\n"},
        {"HTTP/1.0 150 Odd\r\n\r\nodd", HT_DOCUMENT_LOADED, "odd",
         "WWW Alert:  Unknown status reply from server!\r\n"},
        {"HTTP/1.0 600 Odd\r\n\r\nodd", HT_DOCUMENT_LOADED, "odd",
         "WWW Alert:  Unknown status reply from server!\r\n"},
        {"", HT_EMPTY_REPLY, nullptr, nullptr},
        {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nshort", HT_INCOMPLETE_REPLY, "short",
         nullptr},
        // Replies that end before their header does.
        {"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n", HT_INCOMPLETE_REPLY, nullptr, nullptr},
        {"HTTP/1.0 2", HT_INCOMPLETE_REPLY, nullptr,
         "WWW Alert:  Unknown status reply from server!\r\n"},
        {"HTTP/1.0 200 OK\r\nContent-Type: image/gif\r\n\r\nGIF89a", -501, nullptr,
         "WWW Alert:  Sorry, no known way of converting image/gif to www/present.\r\n"},
    };
    for (const Case& c : cases) {
        // The converters add to the record they were given, so it is emptied in place and its
        // address stays valid.
        record = Record{};
        CapturedOutput out;
        EXPECT_EQ(c.status, readReply({c.reply}, "http://h/x")) << c.reply;
        // Where nothing should be shown, `freed` staying 0 means that no recording stream was ever
        // finished.
        if (c.shown) {
            EXPECT_EQ(c.shown, record.bytes) << c.reply;
            EXPECT_EQ(1, record.ended) << c.reply;
            EXPECT_EQ(1, record.freed) << c.reply;
        } else {
            EXPECT_EQ(0, record.freed) << c.reply;
        }
        std::string alerts;
        // Searching backwards from position 0 can match only at the start, so this keeps the lines
        // that begin with the alert prefix.
        for (const std::string& l : out.lines)
            if (l.rfind("WWW Alert:", 0) == 0)
                alerts += l;
        EXPECT_EQ(c.alert ? c.alert : "", alerts) << c.reply;
    }
}

TEST_F(Http, Http09RepliesAreTypedBySuffixOrGoWholeToASink) {
    presentTextTypes();
    struct Case {
        const char* address;
        const char* reply;
        const char* type;
    };
    // The second reply has no dot in its version and the third has no status number, so neither
    // counts as a status line and nothing is removed. The type then comes from the address, where
    // a trailing slash means HTML.
    const Case cases[] = {
        {"http://h/doc.html", "<p>old", "text/html"},
        {"http://h/notes.txt", "HTTP/10 200 OK\r\nplain", "text/plain"},
        {"http://h/dir/", "HTTP/1.0\r\nno number", "text/html"},
    };
    for (const Case& c : cases) {
        record = Record{};
        chosenType.clear();
        EXPECT_EQ(HT_DOCUMENT_LOADED, readReply({c.reply}, c.address)) << c.address;
        EXPECT_EQ(c.type, chosenType) << c.address;
        EXPECT_EQ(c.reply, record.bytes) << "shown whole, exactly as received";
    }

    Record disk;
    // The length is given because the data starts with a NUL, at which a plain literal would end.
    std::string binary("\x00\x01\r\n\xff", 5);
    EXPECT_EQ(HT_DOCUMENT_LOADED, readReply({binary}, "http://h/f.bin", NewRecordingStream(&disk)));
    EXPECT_EQ(binary, disk.bytes);
    EXPECT_EQ(1, disk.freed);

    Record body;
    EXPECT_EQ(HT_DOCUMENT_LOADED,
              readReply({"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<b>x</b>"},
                        "http://h/f.html", NewRecordingStream(&body)));
    EXPECT_EQ("<b>x</b>", body.bytes) << "a load to disk gets the body without the header";
}

TEST_F(Http, TypeOverrideKeepsTheHeaderLinesInTheContent) {
    presentTextTypes();
    const char* reply = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\nx";
    int fds[2];
    ASSERT_EQ(0, ::socketpair(AF_UNIX, ::SOCK_STREAM | SOCK_CLOEXEC, 0, fds));
    winsock::SOCKET ours = platform::AdoptSocket(fds[0]);
    // Sent from the test's own thread before the read: the reply is short enough to wait in the
    // socket buffer, and sendChunks closes the far end.
    sendChunks(fds[1], {reply}, 0ms);
    EXPECT_EQ(HT_DOCUMENT_LOADED,
              HTReadHTTPReply(static_cast<int>(ours) + HT_SOCKET_OFFSET, "http://h/x",
                              anchorOf("http://h/x"), F("www/present"), nullptr, 1, "text/plain"));
    winsock::closesocket(ours);
    EXPECT_EQ("text/plain", chosenType);
    // The status line is still taken off, but with a type forced by the caller the header lines
    // are not parsed and stay in front of the body.
    EXPECT_EQ("Content-Type: text/html\r\n\r\nx", record.bytes);
}

// The parser on its own, fed in one block or byte by byte.
TEST_F(Http, MimeParserStates) {
    // "a/" plus 125 or 126 letters gives names of 127 and 128 characters, one on each side of the
    // longest value the parser accepts. Both get a conversion, so when the longer one becomes
    // text/plain the length is the reason.
    std::string type127 = "a/" + std::string(125, 'b');
    std::string type128 = "a/" + std::string(126, 'b');
    HTSetConversion("text/plain", "www/present", TypedConverter, 1.0f, 0, 0);
    HTSetConversion("text/html", "www/present", TypedConverter, 1.0f, 0, 0);
    HTSetConversion("image/gif", "www/present", TypedConverter, 1.0f, 0, 0);
    HTSetConversion(type127.c_str(), "www/present", TypedConverter, 1.0f, 0, 0);
    HTSetConversion(type128.c_str(), "www/present", TypedConverter, 1.0f, 0, 0);
    struct Case {
        std::string input;
        const char* type; // null: the header never ends
        const char* body;
    };
    // Field names match in any case, but a blank before the colon makes the field unknown. The
    // value stops at ";" and may continue on an indented line. With no usable type the body is
    // text/plain. A blank line ends the header even when it is the first thing sent or follows
    // half a field name.
    const Case cases[] = {
        {"Content-type: text/html\n\nX", "text/html", "X"},
        {"CONTENT-TYPE:   image/gif\r\n\r\nGIF", "image/gif", "GIF"},
        {"Content-Type : text/html\n\nX", "text/plain", "X"},
        {"Server: s\r\nContent-Type: Text/HTML; charset=iso-8859-1\r\n\r\nX", "text/html", "X"},
        {"Content-Type: text/html;charset=x\n\nX", "text/html", "X"},
        {"Content-Type:\n  text/html\n\nX", "text/html", "X"},
        {"\r\nbody", "text/plain", "body"},
        {"\nbody", "text/plain", "body"},
        {"Content-Type:\r\n\r\nbody", "text/plain", "body"},
        {"Co\n\nbody", "text/plain", "body"},
        {"Content-Transfer-Encoding: 8bit\nContent-Length: 4\n\nbody", "text/plain", "body"},
        {"Content-Type: " + type127 + "\n\nX", type127.c_str(), "X"},
        {"Content-Type: " + type128 + "\n\nX", "text/plain", "X"},
        {"Content-Type: text/html\r\n", nullptr, ""},
    };
    // The parser is created directly, not through the conversion table, so only the output format
    // is filled in.
    HTPresentation row{};
    row.rep_out = F("www/present");
    HTParentAnchor* a = anchorOf("http://h/m");
    for (const Case& c : cases) {
        // Both ways must give the same result, so the parser has to keep its state between calls,
        // even in the middle of a field name.
        for (bool byteByByte : {false, true}) {
            record = Record{};
            chosenType.clear();
            HTStream* s = HTMIMEConvert(&row, a, nullptr);
            ASSERT_NE(nullptr, s);
            EXPECT_STREQ("MIMEParser", s->isa->name);
            if (byteByByte)
                for (char ch : c.input)
                    s->isa->put_character(s, static_cast<unsigned char>(ch));
            else
                s->isa->put_block(s, c.input.data(), static_cast<int>(c.input.size()));
            s->isa->end_document(s);
            // Must be asked before the free, as the answer is kept in the parser stream itself.
            EXPECT_EQ(nullptr, HTMIME_unconverted(s));
            // A header that never ended leaves the load incomplete.
            EXPECT_EQ(c.type ? 0 : 1, HTMIME_incomplete(s)) << c.input;
            s->isa->free(s);
            EXPECT_EQ(c.type ? c.type : "", chosenType) << c.input;
            EXPECT_EQ(c.body, record.bytes) << c.input;
            // With no end of header the parser never builds its target, so there is nothing to
            // free.
            EXPECT_EQ(c.type ? 1 : 0, record.freed) << c.input;
        }
    }
}

TEST_F(Http, MimeParserReportsMissingConversionsShortBodiesAndLongValues) {
    HTSetConversion("text/plain", "www/present", TypedConverter, 1.0f, 0, 0);
    HTPresentation row{};
    row.rep_out = F("www/present");
    HTParentAnchor* a = anchorOf("http://h/m");

    HTStream* s = HTMIMEConvert(&row, a, nullptr);
    // No row converts image/gif here, so the parser keeps the type for its caller to report. The 3
    // bytes announced did arrive, so the reply still counts as complete.
    s->isa->put_string(s, "Content-Type: image/gif\nContent-Length: 3\n\nGIF");
    s->isa->end_document(s);
    EXPECT_EQ(F("image/gif"), HTMIME_unconverted(s));
    EXPECT_EQ(0, HTMIME_incomplete(s));
    s->isa->free(s);

    s = HTMIMEConvert(&row, a, nullptr);
    s->isa->put_string(s, "Content-Length: 10\n\n12345");
    // Five of ten bytes are in; the next five bring the count to ten and clear the flag, so the
    // answer reflects the moment it is asked.
    EXPECT_EQ(1, HTMIME_incomplete(s));
    s->isa->put_string(s, "67890");
    EXPECT_EQ(0, HTMIME_incomplete(s));
    s->isa->free(s);
    EXPECT_EQ("1234567890", record.bytes);

    CapturedOutput out;
    WWW_TraceFlag = 1;
    s = HTMIMEConvert(&row, a, nullptr);
    std::string junk(400, 'v');
    // Two runs of 400 characters are far past the 127 that a type may have. The parser must trace
    // the error, skip the value and fall back to text/plain.
    s->isa->put_string(s, ("Content-Type: " + junk + " " + junk + "\n\nX").c_str());
    s->isa->free(s);
    WWW_TraceFlag = 0;
    EXPECT_NE(std::string::npos, out.all().find("HTMIME: *** Syntax error. (string too long)\r\n"));
    EXPECT_EQ("text/plain", chosenType);
}
