/*
 * Checks how a stream is picked for a data format and how bytes travel from a file or socket
 * handle into it. The fixture empties the conversion table and points the upcalls at lists; a test
 * then registers the converters it needs and pumps a file from a scratch home into a recording
 * stream. Bytes, block counts, progress lines and the number of ends and frees are compared
 * afterwards. Later tests start viewer programs, or cancel or break a running load. The conversion
 * table and the transfer globals belong to the whole process, so TearDown resets them for the next
 * test.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "fixtures.h"
#include "library/htaccess.h"
#include "library/htanchor.h"
#include "library/htfile.h"
#include "library/htformat.h"
#include "library/htfwrite.h"
#include "library/htinit.h"
#include "library/htupcall.h"
#include "library/winutils.h"
#include "platform/kernel/files.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/tempfile.h"
#include "platform/testing/sockets.h"
#include "platform/winsock/winsock.h"
#include "recorders.h"
#include "servers.h"

namespace {

// Equal names give the same atom, so formats can be compared as pointers.
HTFormat F(const char* name) {
    return HTAtom_for(name);
}

HTParentAnchor* anchorOf(const char* address) {
    return HTAnchor_parent(HTAnchor_findAddress(address));
}

// Filled by the upcalls of the fixture, whose lambdas capture nothing and so need variables at
// namespace scope.
std::vector<std::string> progressLines;
std::vector<std::string> tempFiles;

class Streams : public ::testing::Test {
  protected:
    void SetUp() override {
        // Rows left by other tests in the same program could match in place of the rows a test
        // adds, so the table is emptied first.
        HTFormatCleanup();
        HTFileCleanup();
        progressLines.clear();
        tempFiles.clear();
        HTUpcalls u{};
        u.showProgress = [](const char* t) { progressLines.push_back(t); };
        u.addTempFile = [](const char* p) { tempFiles.push_back(p); };
        HTSetUpcalls(u);
        // RecordingConverter is a plain function, so the record it writes to is set here for the
        // length of the test.
        SetConverterRecord(&record);
    }
    void TearDown() override {
        // The record dies with the fixture object, so the converter must not keep pointing at it.
        SetConverterRecord(nullptr);
        HTFormatCleanup();
        HTFileCleanup();
        bTransferingFile = 0;
        iTransferFileType = 0;
        lTransferFileBytes = 0;
    }
    // A file holding `data`, opened for reading.
    HFILE fileWith(const std::string& data) {
        // Each call writes the same file anew, so a caller closes the handle it has before asking
        // for another.
        home.write("input.bin", data);
        return _lopen(home.path("input.bin").c_str(), OF_READ);
    }
    ScopedHome home;
    Record record;
};

} // namespace

TEST_F(Streams, StackPicksTheNewestMatchingConversion) {
    Record older;
    HTSetConversion("text/html", "www/present", RecordingConverter, 1.0f, 0, 0);
    HTSetConversion("www/mime", "*", RecordingConverter, 1.0f, 0, 0);
    HTParentAnchor* a = anchorOf("http://h/page.html");

    HTStream* sink = NewRecordingStream(&older);
    EXPECT_EQ(sink, HTStreamStack(F("text/html"), F("www/present"), sink, a))
        << "a caller's sink takes the data unconverted";
    HTStream* mime = HTStreamStack(F("www/mime"), F("www/present"), sink, a);
    EXPECT_NE(sink, mime) << "unless it starts with MIME headers";
    EXPECT_EQ("www/present", record.format_out) << "the '*' row is asked for the real output";
    mime->isa->free(mime);
    sink->isa->free(sink);

    // Three ways to get no stream: input and output are the same and no sink was given, no row
    // leads to www/source, and no row starts from image/gif. The '*' row does not help, as it
    // takes only www/mime.
    EXPECT_EQ(nullptr, HTStreamStack(F("text/plain"), F("text/plain"), nullptr, a));
    EXPECT_EQ(nullptr, HTStreamStack(F("text/html"), F("www/source"), nullptr, a));
    EXPECT_EQ(nullptr, HTStreamStack(F("image/gif"), F("www/present"), nullptr, a));

    HTStream* page = HTStreamStack(F("text/html"), F("www/present"), nullptr, a);
    ASSERT_NE(nullptr, page);
    EXPECT_STREQ("Recorder", page->isa->name);
    page->isa->free(page);
}

TEST_F(Streams, ViewersComeFromTheConfiguration) {
    home.write("wveltra.ini", "[Viewers]\r\n"
                              "TYPE0=text/html\r\n"
                              "text/html=htmlview %ls\r\n"
                              "TYPE2=image/jpeg\r\n"
                              "image/jpeg=xv %ls\r\n");
    // Reads the viewer list, so the configuration has to be written before this call.
    HTFormatInit();
    HTSetConversion("text/html", "www/present", RecordingConverter, 1.0f, 0, 0);
    int viewers = 0;
    // A copy, because HTList_IncObject moves the cursor it is given.
    HTList cursor = HTPresentations;
    while (auto* row = static_cast<HTPresentation*>(HTList_IncObject(&cursor)))
        if (row->command) {
            ++viewers;
            EXPECT_STREQ("htmlview %ls", row->command);
            EXPECT_FLOAT_EQ(3.0f, row->secs);
        }
    EXPECT_EQ(1, viewers) << "TYPE1 is missing, so TYPE2 is never read";

    // The newer conversion wins over the viewer; without it, the viewer serves.
    HTParentAnchor* a = anchorOf("http://h/v.html");
    // The conversion was added after HTFormatInit, which makes it the newer of two rows that both
    // match.
    HTStream* s = HTStreamStack(F("text/html"), F("www/present"), nullptr, a);
    EXPECT_STREQ("Recorder", s->isa->name);
    s->isa->free(s);
}

TEST_F(Streams, DefaultViewerCommandAndTooLongOnes) {
    // 1500 letters are more than a viewer command may have.
    std::string longCommand(1500, 'x');
    home.write("wveltra.ini", "[Viewers]\nTYPE0=video/mpeg\nTYPE1=audio/wav\naudio/wav=" +
                                  longCommand + " %ls\nTYPE2=*\n*=anyview %ls\n");
    CapturedOutput out;
    HTFormatInit();
    // TYPE0 names no command of its own and gets "mplayer %ls". TYPE1's command is too long and
    // gets no row. The type '*' goes to default_presentation and not into the table.
    auto* row = static_cast<HTPresentation*>(HTList_objectAt(HTPresentations, 0));
    auto* next = static_cast<HTPresentation*>(HTList_objectAt(HTPresentations, 1));
    EXPECT_EQ(nullptr, next->command) << "the long one is left out, '*' is apart";
    EXPECT_STREQ("mplayer %ls", row->command);
    EXPECT_EQ(F("video/mpeg"), row->rep);
    ASSERT_NE(nullptr, default_presentation);
    EXPECT_STREQ("anyview %ls", default_presentation->command);
}

TEST_F(Streams, TextLosesCarriageReturnsButNotItsHighBytes) {
    HTSetConversion("text/plain", "www/present", RecordingConverter, 1.0f, 0, 0);
    // A byte of 0xFF equals -1 as a signed char, the usual mark for the end of input, so the text
    // behind it shows that the pump did not stop there.
    HFILE h = fileWith("one\r\ntwo\xFF three\r\n");
    EXPECT_EQ(HT_DOCUMENT_LOADED, HTParseSocket(F("text/plain"), F("www/present"),
                                                anchorOf("file:///t.txt"), h, nullptr));
    // HTParseSocket leaves the handle open; closing it is up to the caller.
    _lclose(h);
    EXPECT_EQ("one\ntwo\xFF three\n", record.bytes);
    EXPECT_EQ(1, record.ended);
    EXPECT_EQ(1, record.freed);
}

TEST_F(Streams, BinaryAndSinkDataPassWhole) {
    HTSetConversion("image/gif", "www/present", RecordingConverter, 1.0f, 0, 0);
    // Nothing but carriage returns, so a text filter applied by mistake would leave almost
    // nothing.
    std::string data(5000, '\r');
    data[100] = '\xFF';
    HFILE h = fileWith(data);
    EXPECT_EQ(HT_DOCUMENT_LOADED, HTParseSocket(F("image/gif"), F("www/present"),
                                                anchorOf("file:///x.gif"), h, nullptr));
    _lclose(h);
    EXPECT_EQ(data, record.bytes);
    // 5000 bytes make two blocks of 2048 and one of 904.
    EXPECT_EQ(3, record.blocks) << "2048-byte blocks";

    Record saved;
    h = fileWith("<p>\r\nkept\r\n");
    // With a sink given, even text/html skips the conversion, and the carriage returns that the
    // text pump drops are kept.
    HTStream* sink = NewRecordingStream(&saved);
    EXPECT_EQ(HT_DOCUMENT_LOADED,
              HTParseSocket(F("text/html"), F("www/present"), anchorOf("file:///x.html"), h, sink));
    _lclose(h);
    EXPECT_EQ("<p>\r\nkept\r\n", saved.bytes) << "Load to Disk keeps every byte";
    EXPECT_EQ(1, saved.freed);
}

TEST_F(Streams, NoConversionAndReadErrors) {
    CapturedOutput out;
    // The fixture emptied the table and nothing was added, so no row can take a GIF.
    HFILE h = fileWith("GIF89a");
    EXPECT_EQ(-501, HTParseSocket(F("image/gif"), F("www/present"), anchorOf("file:///y.gif"), h,
                                  nullptr));
    _lclose(h);
    EXPECT_EQ("WWW Alert:  Sorry, can't convert from image/gif to www/present.\r\n", out.all());

    // Now a stream is found, so the failure comes from the read: no file was opened under handle
    // 9.
    HTSetConversion("text/plain", "www/present", RecordingConverter, 1.0f, 0, 0);
    EXPECT_LT(
        HTParseSocket(F("text/plain"), F("www/present"), anchorOf("file:///z.txt"), 9, nullptr), 0)
        << "a handle that cannot be read fails the load";
    EXPECT_EQ(1, record.freed) << "the stream is still ended and freed";
}

TEST_F(Streams, ProgressLineDuringATransfer) {
    HTSetConversion("image/gif", "www/inline_img", RecordingConverter, 1.0f, 0, 0);
    // Progress is shown only while this flag is set. A real load sets it; this test calls the pump
    // directly and has to do it alone.
    bTransferingFile = 1;
    iTransferFileType = TRANSFER_INLINE_IMAGE;
    std::strcpy(szTransferFileName, "a.gif");
    HFILE h = fileWith(std::string(3000, 'g'));
    HTParseSocket(F("image/gif"), F("www/inline_img"), anchorOf("http://h/a.gif"), h, nullptr);
    _lclose(h);
    // One line for each block with the running total: 2048 bytes, then the remaining 952 for 3000.
    ASSERT_EQ(2u, progressLines.size());
    EXPECT_EQ("Transfering inline image  a.gif: 2048 bytes", progressLines[0]);
    EXPECT_EQ("Transfering inline image  a.gif: 3000 bytes", progressLines[1]);

    // Text refreshes every 256 characters and at its end, with the whole
    // count; nothing shows outside a transfer.
    HTSetConversion("text/plain", "www/present", RecordingConverter, 1.0f, 0, 0);
    progressLines.clear();
    // Type 0 drops the words "inline image" from the line.
    iTransferFileType = 0;
    // The pump adds to the count it finds, so the 3000 bytes of the image have to be cleared
    // first.
    lTransferFileBytes = 0;
    std::strcpy(szTransferFileName, "t.txt");
    // 600 characters pass 256 and 512, and the rest of 88 is told at the end.
    h = fileWith(std::string(600, 't'));
    HTParseSocket(F("text/plain"), F("www/present"), anchorOf("http://h/t.txt"), h, nullptr);
    _lclose(h);
    EXPECT_EQ(
        (std::vector<std::string>{"Transfering  t.txt: 256 bytes", "Transfering  t.txt: 512 bytes",
                                  "Transfering  t.txt: 600 bytes"}),
        progressLines);
    // The same file again with the flag off, so a line can only come from a check that is missing.
    bTransferingFile = 0;
    progressLines.clear();
    h = fileWith(std::string(600, 't'));
    HTParseSocket(F("text/plain"), F("www/present"), anchorOf("http://h/t.txt"), h, nullptr);
    _lclose(h);
    EXPECT_TRUE(progressLines.empty());
}

// The byte count holds at the largest 32-bit value in both pumps: blocks
// into the caller's sink, and characters into a converted page.
TEST_F(Streams, TheByteCountHoldsPastTwoGigabytes) {
    HTSetConversion("text/plain", "www/present", RecordingConverter, 1.0f, 0, 0);
    bTransferingFile = 1;
    std::strcpy(szTransferFileName, "big");
    for (bool toSink : {true, false}) {
        progressLines.clear();
        // This is 255 below the largest 32-bit value, so 3000 more bytes would pass it. The count
        // has to stop at 2147483647 and not turn negative.
        lTransferFileBytes = 0x7FFFFF00;
        HFILE h = fileWith(std::string(3000, 'b'));
        EXPECT_EQ(HT_DOCUMENT_LOADED,
                  HTParseSocket(F("text/plain"), F("www/present"), anchorOf("http://h/big"), h,
                                toSink ? NewRecordingStream(&record) : nullptr));
        _lclose(h);
        EXPECT_EQ(0x7FFFFFFF, lTransferFileBytes) << toSink;
        ASSERT_FALSE(progressLines.empty()) << toSink;
        EXPECT_EQ("Transfering  big: 2147483647 bytes", progressLines.back()) << toSink;
    }
}

TEST_F(Streams, PumpsFromASocket) {
    HTSetConversion("text/plain", "www/present", RecordingConverter, 1.0f, 0, 0);
    int pair[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, ::SOCK_STREAM, 0, pair));
    // Turns the descriptor into a handle that the Winsock layer knows and closesocket can close.
    winsock::SOCKET s = platform::AdoptSocket(pair[0]);
    ASSERT_NE(winsock::INVALID_SOCKET, s);
    // Sends 6000 bytes in six writes with pauses, so the reader has to wait for data. As a line
    // has 6 bytes, the first write of 1000 ends between "line" and its "\r\n", and the second ends
    // inside the word.
    std::thread peer([fd = pair[1]] {
        std::string text;
        for (int i = 0; i < 1000; ++i)
            text += "line\r\n";
        for (std::size_t at = 0; at < text.size(); at += 1000) {
            ssize_t n = write(fd, text.data() + at, std::min<std::size_t>(1000, text.size() - at));
            (void)n;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Closing this end is the end of input for the reader; without it the pump would wait for
        // more.
        close(fd);
    });
    EXPECT_EQ(HT_DOCUMENT_LOADED,
              HTParseSocket(F("text/plain"), F("www/present"), anchorOf("http://h/s.txt"),
                            static_cast<int>(s) + HT_SOCKET_OFFSET, nullptr));
    // Joined before anything else can leave the test, as destroying a thread that was not joined
    // ends the program.
    peer.join();
    winsock::closesocket(s);
    std::string expected;
    for (int i = 0; i < 1000; ++i)
        expected += "line\n";
    EXPECT_EQ(expected, record.bytes);
}

TEST_F(Streams, BlocksOfTheCallersSizeCarryEveryByteAndCountThem) {
    std::string data(5000, '\r');
    data[100] = '\xFF';
    // A zero as the last byte shows that blocks travel by length and not as strings.
    data[4999] = '\0';
    // The block size decides the count: 5000 bytes make 2000, 2000 and 1000, or a single block
    // when 65536 fit. With no memory for the block it is 2048, 2048 and 904.
    const struct {
        int blockSize;
        DWORD memoryTotal; // 0: room for the block
        int blocks;
        std::vector<std::string> progress;
    } cases[] = {
        {2000,
         0,
         3,
         {"Transfering  d.bin: 2000 bytes", "Transfering  d.bin: 4000 bytes",
          "Transfering  d.bin: 5000 bytes"}},
        {65536, 0, 1, {"Transfering  d.bin: 5000 bytes"}},
        // No room for the block: the shared 2048-byte input buffer carries it.
        {65536,
         1,
         3,
         {"Transfering  d.bin: 2048 bytes", "Transfering  d.bin: 4096 bytes",
          "Transfering  d.bin: 5000 bytes"}},
    };
    bTransferingFile = 1;
    std::strcpy(szTransferFileName, "d.bin");
    for (const auto& c : cases) {
        Record copied;
        HTStream* sink = NewRecordingStream(&copied);
        HTInitInput(0); // the shared input buffer, made before the limit
        HFILE h = fileWith(data);
        progressLines.clear();
        lTransferFileBytes = 0;
        // Measured after the sink, the file and the shared buffer exist. Used as the limit, it
        // leaves no room for the block that HTCopyBlocks asks for.
        DWORD held = platform::HeldBytes();
        if (c.memoryTotal)
            platform::SetMemoryTotal(held);
        EXPECT_EQ(0, HTCopyBlocks(h, sink, c.blockSize)) << c.blockSize;
        // Lifted right after the copy, so the checks and the next round can allocate again.
        platform::SetMemoryTotal(platform::kDefaultMemoryTotal);
        _lclose(h);
        EXPECT_EQ(held, platform::HeldBytes()) << "the block is freed";
        EXPECT_EQ(data, copied.bytes) << c.blockSize;
        EXPECT_EQ(c.blocks, copied.blocks) << c.blockSize;
        EXPECT_EQ(c.progress, progressLines) << c.blockSize;
        EXPECT_EQ(0, copied.ended) << "ending the stream is the caller's";
        sink->isa->free(sink);
    }
}

// Both copies run with tracing on and fail in the same way, yet one line comes out. HTCopyBlocks
// therefore traces nothing itself and only returns the status.
TEST_F(Streams, ABlockCopyLeavesTheReadErrorToItsCallerToTrace) {
    Record copied;
    HTStream* sink = NewRecordingStream(&copied);
    CapturedOutput out;
    WWW_TraceFlag = 1;
    int blocks = HTCopyBlocks(9, sink, 4096);
    int shared = HTCopy(9, sink);
    // The flag is global and would make later tests write trace lines.
    WWW_TraceFlag = 0;
    EXPECT_LT(blocks, 0) << "a handle that cannot be read";
    EXPECT_EQ(blocks, shared) << "the same status as HTCopy";
    EXPECT_EQ("HTFormat: Read error, read returns -1\r\n", out.all()) << "HTCopy's line alone";
    EXPECT_TRUE(copied.bytes.empty());
    sink->isa->free(sink);
}

TEST_F(Streams, SaveAndExecuteHandsATemporaryFileToTheViewer) {
    std::string viewer = home.path("viewer.sh");
    std::string log = home.path("viewer.log");
    // The script builds the log under another name and renames it, so whoever sees the log sees it
    // complete. It does so only when given exactly one argument, and writes the content first and
    // the path after it.
    home.write("viewer.sh", "#!/bin/sh\n[ $# -eq 1 ] && cat \"$1\" > \"" + log +
                                ".tmp\" && echo \"$1\" >> \"" + log + ".tmp\" && mv \"" + log +
                                ".tmp\" \"" + log + "\"\n");
    chmod(viewer.c_str(), 0755);
    home.write("wveltra.ini", "[Viewers]\nTYPE0=text/plain\ntext/plain=" + viewer + " %ls\n");
    std::string dir = platform::PrivateTempDirectory();
    // A file left by an earlier run would take the plain name and change the first result.
    std::remove((dir + "/report.txt").c_str());

    auto run = [&](const char* address, const std::string& data) {
        // The wait below ends when the log exists, so the one from the run before has to go.
        std::remove(log.c_str());
        HTStream* s = HTStreamStack(F("text/plain"), F("www/present"), nullptr, anchorOf(address));
        EXPECT_STREQ("FileWriter", s->isa->name);
        s->isa->put_string(s, data.c_str());
        s->isa->end_document(s);
        s->isa->free(s);
        // The viewer is a process of its own and may finish after the stream is freed, so the log
        // is awaited for up to 300 times 10 milliseconds.
        for (int i = 0; i < 300 && access(log.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return home.read("viewer.log");
    };

    EXPECT_EQ("first\n" + dir + "/report.txt\n", run("http://h/docs/report.txt", "first\n"));
    ASSERT_EQ(1u, tempFiles.size());
    EXPECT_EQ(dir + "/report.txt", tempFiles[0]);
    struct stat st;
    ASSERT_EQ(0, ::stat(tempFiles[0].c_str(), &st));
    // Only the owner may read or write the file.
    EXPECT_EQ(0600u, st.st_mode & 0777) << "a temporary file stays private";

    // The name is taken: a fresh one is made and the old file stays as it was.
    std::string second = run("http://h/other/report.txt", "second\n");
    std::ifstream kept(dir + "/report.txt");
    EXPECT_EQ("first\n", std::string(std::istreambuf_iterator<char>(kept), {}));
    // The output starts with the file's content, followed by the path. The fresh name begins with
    // "wvl" and keeps the .txt ending, by which a viewer may know the type.
    EXPECT_EQ(0u, second.find("second\n" + dir + "/wvl")) << second;
    EXPECT_NE(std::string::npos, second.find(".txt\n"));

    // Letters, digits and '.', '_', '-' only: the viewer gets one plain argument.
    std::string third = run("http://h/x/;rm%20-rf;.txt", "third\n");
    // The log holds the content up to the first line end and the path after it, so the rest is the
    // name the viewer was given.
    std::string file = third.substr(third.find('\n') + 1);
    EXPECT_EQ(0u, file.find(dir + "/"));
    EXPECT_EQ(std::string::npos, file.find(';'));
    for (const std::string& f : tempFiles)
        std::remove(f.c_str());
}

// A caller's sink is freed exactly once by its load, also by a load that
// failed before it had a stream stack (a file writer was held for good).
TEST_F(Streams, ALoadToAStreamFreesTheCallersSinkOnEveryRoad) {
    AnsweredModals modals;
    home.write("here.txt", "data");
    // The four rows are a load that works, a file that does not exist, a port nobody listens on
    // and a scheme without a record.
    struct {
        std::string address;
        int result;
    } cases[] = {
        {"file://" + home.path("here.txt"), 1},
        {"file://" + home.path("missing.txt"), 0},
        {"http://127.0.0.1:" + std::to_string(FreePort()) + "/refused", 0},
        {"nosuchscheme:x", 0},
    };
    for (const auto& c : cases) {
        // A fresh record for each address, so the count of 1 rules out both a leak and a second
        // free.
        Record saved;
        EXPECT_EQ(c.result, HTLoadToStream(c.address.c_str(), 0, NewRecordingStream(&saved)))
            << c.address;
        EXPECT_EQ(1, saved.freed) << c.address;
    }
}

namespace {

// An HTTP server in a thread of the test whose one reply never ends: it
// writes until the client goes away.
class EndlessReply {
  public:
    EndlessReply() {
        // Bound to port 0 below, which lets the system choose a free port; getsockname then reads
        // it back for url(). Listening starts before the thread does, so a client may connect at
        // once.
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(listener_, reinterpret_cast<::sockaddr*>(&a), sizeof a);
        ::listen(listener_, 1);
        ::getsockname(listener_, reinterpret_cast<::sockaddr*>(&a), &len);
        port_ = ::ntohs(a.sin_port);
        thread_ = std::thread([this] {
            int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0)
                return;
            // The request is read once and not looked at, as the reply is the same for any path.
            char head[4096];
            (void)::recv(fd, head, sizeof head, 0);
            std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";
            std::string block(65536, 'e');
            bool ok = ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) > 0;
            // Ends when the client closes its side and a send fails. MSG_NOSIGNAL turns that into
            // an error result; otherwise SIGPIPE would end the test program.
            while (ok)
                ok = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL) > 0;
            ::close(fd);
        });
    }
    ~EndlessReply() {
        ::shutdown(listener_, SHUT_RDWR);
        // The shutdown before it wakes an accept that no client ever reached, so the join can
        // return. The listener is closed only once the thread no longer uses it.
        thread_.join();
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/endless"; }

  private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

} // namespace

// A write that fails (here: a full disk) fails the load and stops it, also
// when the input never ends.
TEST_F(Streams, AFileWriterThatCannotWriteStopsItsLoad) {
    AnsweredModals modals;
    home.write("some.txt", std::string(100000, 's'));
    EndlessReply endless;
    // The file would end by itself, while the endless reply ends only if the failed write stops
    // the load.
    for (std::string source : {"file://" + home.path("some.txt"), endless.url()}) {
        // On Linux each write to /dev/full fails as if the disk had no space left.
        HFILE full = _lopen("/dev/full", OF_WRITE);
        ASSERT_NE(HFILE_ERROR, full);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(0, HTLoadToStream(source.c_str(), 0, HTFWriter_new(full))) << source;
        // A load that went on reading the endless reply would never get here; the limit also
        // catches one that stops late.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        _lclose(full);
        EXPECT_TRUE(modals.asked().empty()) << "the caller tells the user";
    }
}

namespace {

// A sink that takes its time over each block, as a page being built does.
struct SlowSink : _HTStream {
    long bytes = 0;
};

// Does nothing, because the sink is a local variable of the test and must not be deleted by the
// load.
void slowFree(HTStream*) {}
void slowEnd(HTStream*) {}
void slowCharacter(HTStream* me, int) {
    ++static_cast<SlowSink*>(me)->bytes;
}
void slowString(HTStream*, const char*) {}
void slowBlock(HTStream* me, const char*, int n) {
    static_cast<SlowSink*>(me)->bytes += n;
    // The pause stretches the load, so the blocking hook comes due several times before the file
    // is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}
const HTStreamClass kSlowSink = {"SlowSink",    slowFree,   slowEnd,
                                 slowCharacter, slowString, slowBlock};

} // namespace

// A large local file keeps the windows alive too: the hook runs while it is
// read, and a cancel made there (Escape) ends the load as a failed one.
TEST_F(Streams, ALocalFileLetsTheHookRunAndCanBeCancelled) {
    AnsweredModals modals;
    home.write("large.bin", std::string(100 * 2048, 'b'));
    std::string address = "file://" + home.path("large.bin");
    for (bool cancel : {false, true}) {
        // Declared inside the loop and captured by reference, so the hook has to be replaced
        // before the round ends.
        int calls = 0;
        auto previous = platform::SetBlockingHook([&] {
            // The cancel waits for the second call, so the load is already under way when it is
            // stopped.
            if (++calls == 2 && cancel)
                HTCancelTransfer();
        });
        SlowSink sink;
        sink.isa = &kSlowSink;
        int result = HTLoadToStream(address.c_str(), 0, &sink);
        platform::SetBlockingHook(previous);
        // Five calls in a full load show that the hook runs again and again, not just at the
        // start. A cancelled load need only reach the call that cancels it.
        EXPECT_GE(calls, cancel ? 2 : 5) << cancel;
        EXPECT_EQ(cancel ? 0 : 1, result);
        if (cancel)
            EXPECT_LT(sink.bytes, 100 * 2048) << "the rest was not read";
        else
            EXPECT_EQ(100 * 2048, sink.bytes);
        EXPECT_TRUE(modals.asked().empty());
    }
}

// A viewer's transfer that is cancelled fails and starts no viewer on the
// part that came; one that is not starts it as before.
TEST_F(Streams, ACancelledViewerTransferStartsNoViewer) {
    AnsweredModals modals;
    std::string log = home.path("viewer.log");
    // The script does nothing but create the log, so its existence tells whether a viewer was
    // started.
    home.write("viewer.sh", "#!/bin/sh\necho \"$1\" > \"" + log + "\"\n");
    chmod(home.path("viewer.sh").c_str(), 0755);
    home.write("wveltra.ini",
               "[Viewers]\nTYPE0=text/plain\ntext/plain=" + home.path("viewer.sh") + " %ls\n");
    home.write("doc.txt", std::string(100 * 2048, 'd'));
    std::string address = "file://" + home.path("doc.txt");
    for (bool cancel : {true, false}) {
        std::remove(log.c_str());
        auto previous = platform::SetBlockingHook([&] {
            if (cancel)
                HTCancelTransfer();
        });
        // The reads are spread out, so the hook is due among them.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        int result = HTLoadAbsolute(address.c_str(), 0, nullptr);
        platform::SetBlockingHook(previous);
        EXPECT_EQ(cancel ? 0 : 1, result);
        // A viewer that should run gets up to one second to leave its log.
        for (int i = 0; i < 100 && !cancel && access(log.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A process started by mistake would need a moment to show, so the check for a missing log
        // waits 200 milliseconds.
        if (cancel)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(!cancel, access(log.c_str(), F_OK) == 0) << cancel;
    }
    // The library reports its temporary files through the upcall, and this test removes the ones
    // it was told of.
    for (const std::string& f : tempFiles)
        std::remove(f.c_str());
}
