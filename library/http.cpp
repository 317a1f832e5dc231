#include "library/http.h"

#include <cmath>
#include <cstring>

#include "library/htalert.h"
#include "library/htchunk.h"
#include "library/htfile.h"
#include "library/htformat.h"
#include "library/htinit.h"
#include "library/htmime.h"
#include "library/html.h"
#include "library/htparse.h"
#include "library/httcp.h"
#include "library/htupcall.h"
#include "library/winutils.h"
#include "platform/kernel/ascii.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/decimal.h"
#include "platform/kernel/format.h"
#include "platform/user/cursor.h"
#include "platform/winsock/winsock.h"

using namespace winsock;

namespace {

constexpr u_short HTTP_PORT = 80;
constexpr u_short FALLBACK_PORT = 2784;
constexpr int LINE_BUFFER_SIZE = 1024;
constexpr int MIN_FREE = 256;
constexpr int STATUS_LINE_LIMIT = 1000;
constexpr int VERSION_SIZE = 20;
constexpr int ALERT_SIZE = 1024;
// The body moves in blocks this large: in the shared input buffer's 2048-byte
// blocks a large file takes sixteen times the reads and writes, and Load to
// Disk runs at about half the speed.
constexpr int BODY_BLOCK_SIZE = 32768;

void progress(const char* text) {
    HTGetUpcalls().showProgress(text);
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
}

SOCKET systemSocket(int s) {
    return static_cast<SOCKET>(s - HT_SOCKET_OFFSET);
}

// Creates a socket into `s` (0 when that fails) and connects it; the
// connect result, or -1 when no socket could be made.
int connectTo(sockaddr_in* address, int* s) {
    *s = 0;
    SOCKET sys = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (sys == INVALID_SOCKET)
        return -1;
    *s = static_cast<int>(sys) + HT_SOCKET_OFFSET;
    Trace("socket %d created.\r\n", *s);
    progress("Connecting to HTTP server...");
    return connect(sys, reinterpret_cast<sockaddr*>(address), sizeof *address);
}

void closeStored(int s) {
    if (s > HT_SOCKET_OFFSET)
        closesocket(systemSocket(s));
}

// Appends `text` with every byte outside 0x21-0x7E percent-encoded, so that
// nothing taken from the address can end the line it stands in.
void putEncoded(HTChunk* command, const char* text) {
    static const char hex[] = "0123456789ABCDEF";
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); p && *p; ++p) {
        if (*p < 0x21 || *p > 0x7E) {
            HTChunkPutc(command, '%');
            HTChunkPutc(command, hex[*p >> 4]);
            HTChunkPutc(command, hex[*p & 15]);
        } else {
            HTChunkPutc(command, static_cast<char>(*p));
        }
    }
}

// The request: GET line, one Accept line per type the browser can present
// (newest row first), the Host line, and the blank line.
HTChunk* buildRequest(const char* arg) {
    HTChunk* command = HTChunkCreate(512);
    if (!command)
        return nullptr;
    HTChunkPuts(command, "GET ");
    char* path = HTParse(arg, "", WANT_PATH | WANT_PUNCTUATION);
    putEncoded(command, path && *path ? path : "/");
    WinFree(path);
    HTChunkPuts(command, " HTTP/1.0\r\n");

    if (!HTPresentations)
        HTFormatInit();
    HTFormat present = HTAtom_for("www/present");
    HTList cursor = HTPresentations;
    while (auto* row = static_cast<HTPresentation*>(HTList_IncObject(&cursor))) {
        if (row->rep_out != present)
            continue;
        char line[256];
        if (row->quality == 1.0f) {
            wsprintf(line, "Accept: %ls%c%c", HTAtom_name(row->rep), 13, 10);
        } else {
            long thousandths = std::lround(row->quality * 1000.0f);
            if (thousandths < 0)
                thousandths = 0;
            wsprintf(line, "Accept: %ls; q=%ld.%03ld%c%c", HTAtom_name(row->rep),
                     static_cast<LONG>(thousandths / 1000), static_cast<LONG>(thousandths % 1000),
                     13, 10);
        }
        HTChunkPuts(command, line);
    }

    // The host alone: user information never goes to the server.
    std::string host = HTParseHost(arg);
    if (!host.empty()) {
        HTChunkPuts(command, "Host: ");
        putEncoded(command, host.c_str());
        HTChunkPuts(command, "\r\n");
    }
    HTChunkPuts(command, "\r\n");
    return command;
}

// Scans a word of at most VERSION_SIZE characters and a decimal number from
// `line`, as "%20s%d" would; the number of items scanned.
int scanStatusLine(const char* line, char* server_version, int* server_status) {
    const char* p = line;
    while (isAsciiSpace(*p))
        ++p;
    int n = 0;
    while (*p && !isAsciiSpace(*p) && n < VERSION_SIZE)
        server_version[n++] = *p++;
    server_version[n] = '\0';
    if (n == 0)
        return 0;
    while (isAsciiSpace(*p))
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    long long value = 0;
    if (readDecimal(p, 1000000, &value) == p)
        return 1;
    *server_status = static_cast<int>(negative ? -value : value);
    return 2;
}

struct ReplyBuffers {
    char* line_buffer = nullptr;
    char* line_kept_clean = nullptr;
    ~ReplyBuffers() {
        WinFree(line_buffer);
        WinFree(line_kept_clean);
    }
};

bool grow(ReplyBuffers& b, int size) {
    char* line = static_cast<char*>(b.line_buffer ? WinRealloc(b.line_buffer, size)
                                                  : WinMalloc(size, "http", __LINE__));
    if (!line)
        return false;
    b.line_buffer = line;
    char* clean = static_cast<char*>(b.line_kept_clean ? WinRealloc(b.line_kept_clean, size)
                                                       : WinMalloc(size, "http", __LINE__));
    if (!clean)
        return false;
    b.line_kept_clean = clean;
    return true;
}

// Pumps the rest of the reply into `target` as HTCopy does, in larger blocks;
// 0 at the end, or the negative read result.
int pumpBody(int s, HTStream* target) {
    int status = HTCopyBlocks(s, target, BODY_BLOCK_SIZE);
    if (status < 0)
        Trace("HTFormat: Read error, read returns %d\r\n", status);
    return status;
}

// A phase that leaves the load to the next phase returns this; any other
// value is the load's status.
constexpr int GO_ON = 0;

// The start of the reply: everything read up to the end of its first line.
struct StatusLine {
    ReplyBuffers buffers;
    int size = 0;        // bytes in each of the two buffers
    int length = 0;      // bytes read
    char* eol = nullptr; // where the first line's terminator now stands, if found
};

// Makes room for MIN_FREE more bytes, or for the first read; false when out
// of memory.
bool makeRoom(StatusLine& line) {
    if (line.size == 0) {
        if (!grow(line.buffers, LINE_BUFFER_SIZE))
            return false;
        line.size = LINE_BUFFER_SIZE;
    } else if (line.size - line.length < MIN_FREE) {
        if (!grow(line.buffers, line.size * 2))
            return false;
        line.size *= 2;
    }
    return true;
}

// Takes `got` new bytes: line_kept_clean receives the buffer as read, and in
// line_buffer a line feed among the new bytes ends the first line (a carriage
// return just before it becomes a blank).
void takeBytes(StatusLine& line, int got) {
    char* line_buffer = line.buffers.line_buffer;
    line_buffer[line.length + got] = '\0';
    std::memcpy(line.buffers.line_kept_clean, line_buffer,
                static_cast<std::size_t>(line.length + got));
    if (auto* nl = static_cast<char*>(std::memchr(line_buffer + line.length, '\n', got))) {
        if (nl > line_buffer && nl[-1] == '\r')
            nl[-1] = ' ';
        *nl = '\0';
        line.eol = nl;
    }
    line.length += got;
}

// Reads until the first line is complete, the reply ends or STATUS_LINE_LIMIT
// bytes have come.
int readStatusLine(int s, StatusLine& line) {
    LONG bytes_already_read = 0;
    for (;;) {
        if (!makeRoom(line)) {
            TraceOutOfMemory("http", "HTLoadHTTP");
            return -1;
        }
        progress("Reading response...");
        int asked = line.size - line.length - 1;
        int got = recv(systemSocket(s), line.buffers.line_buffer + line.length, asked, 0);
        Trace("Rx: (%ld) %d->%d\r\n", static_cast<LONG>(line.length), asked, got);
        if (got < 0) {
            HTAlert("Unexpected network read error on response");
            return got;
        }
        if (got == 0)
            break;
        bytes_already_read += got;
        takeBytes(line, got);
        if (line.eol || bytes_already_read >= STATUS_LINE_LIMIT)
            break;
    }
    if (bytes_already_read == 0) {
        Trace("HTTP: Empty reply.\r\n");
        return HT_EMPTY_REPLY;
    }
    return GO_ON;
}

// What goes into the stream stack, and how it starts.
struct ReplyInput {
    HTFormat format_in = nullptr;
    const char* start_of_data = nullptr;
    int data_length = 0;
};

// The status of an HTTP/1.0 reply: a 4xx or 5xx other than 403 fails the
// load; a 403 brings its explanation as HTML.
int takeStatus(int server_status, const char* line_buffer, const char* arg, HTStream* sink,
               ReplyInput& input) {
    switch (server_status / 100) {
    case 2:
        Trace("Got Mime Object! \r\n");
        break;
    case 3:
        HTAlert("Redirection response from server is not handled by this client");
        break;
    case 4:
    case 5:
        if (server_status == 403) {
            input.format_in = HTAtom_for("text/html");
        } else {
            char text[ALERT_SIZE];
            wsprintf(text, "HTTP server at %ls replies: \n %ls", HTParseHost(arg).c_str(),
                     line_buffer);
            return HTLoadError(sink, server_status, text);
        }
        break;
    default:
        HTAlert("Unknown status reply from server!");
        break;
    }
    return GO_ON;
}

// A reply with an HTTP/1.0 status line is a MIME message that starts behind
// that line; any other (HTTP/0.9) is data from its first byte, of the type
// the address's suffix names, or binary for the caller's own sink.
int takeInputFormat(const StatusLine& line, const char* arg, HTStream* sink, ReplyInput& input) {
    char* line_buffer = line.buffers.line_buffer;
    char server_version[VERSION_SIZE + 1];
    int server_status = 0;
    int fields = scanStatusLine(line_buffer, server_version, &server_status);
    Trace("\"%ls\"\r\n", line_buffer);

    if (fields == 2 && std::strncmp(server_version, "HTTP/", 5) == 0 && server_version[6] == '.') {
        Trace("----- Talking HTTP1.0 ! \r\n");
        input.format_in = HTAtom_for("www/mime");
        input.start_of_data = line.eol ? line.eol + 1 : line_buffer + line.length;
        input.data_length = static_cast<int>(line_buffer + line.length - input.start_of_data);
        return takeStatus(server_status, line_buffer, arg, sink, input);
    }
    if (sink) {
        input.format_in = HTAtom_for("application/binary");
    } else {
        char* path = HTParse(arg, "", WANT_PATH | WANT_PUNCTUATION);
        input.format_in = HTFileFormat(path ? path : "", 1);
        WinFree(path);
    }
    input.start_of_data = line.buffers.line_kept_clean;
    input.data_length = line.length;
    return GO_ON;
}

int notConvertible(HTStream* sink, HTFormat from, HTFormat to) {
    char text[ALERT_SIZE];
    wsprintf(text, "Sorry, no known way of converting %ls to %ls.", HTAtom_name(from),
             HTAtom_name(to));
    TraceOutput("HTTP: %ls", text);
    return HTLoadError(sink, 501, text);
}

// Pushes the data read with the status line and the rest of the reply
// through the stream stack.
int deliverBody(int s, const ReplyInput& input, HTParentAnchor* anAnchor, HTFormat format_out,
                HTStream* sink) {
    HTStream* target = HTStreamStack(input.format_in, format_out, sink, anAnchor);
    if (!target)
        return notConvertible(sink, input.format_in, format_out);
    const HTStreamClass targetClass = *target->isa;
    if (input.data_length > 0) {
        HTCountTransferBytes(input.data_length);
        targetClass.put_block(target, input.start_of_data, input.data_length);
    }
    int copied = pumpBody(s, target);
    targetClass.end_document(target);
    HTFormat unconverted = HTMIME_unconverted(target);
    int incomplete = HTMIME_incomplete(target);
    targetClass.free(target);

    if (copied < 0)
        return copied;
    if (unconverted)
        return notConvertible(sink, unconverted, format_out);
    // A stream that took all it would has left the rest unread on purpose.
    if (incomplete && !HTInputEnded()) {
        Trace("HTTP: Reply ended before its declared length.\r\n");
        return HT_INCOMPLETE_REPLY;
    }
    return HT_DOCUMENT_LOADED;
}

} // namespace

int HTReadHTTPReply(int s, const char* arg, HTParentAnchor* anAnchor, HTFormat format_out,
                    HTStream* sink, int bOverrideType, const char* szType) {
    StatusLine line;
    int status = readStatusLine(s, line);
    if (status != GO_ON)
        return status;
    ReplyInput input;
    status = takeInputFormat(line, arg, sink, input);
    if (status != GO_ON)
        return status;
    if (bOverrideType && szType)
        input.format_in = HTAtom_for(szType);
    return deliverBody(s, input, anAnchor, format_out, sink);
}

int HTLoadHTTP(const char* arg, HTParentAnchor* anAnchor, HTFormat format_out, HTStream* sink,
               int bOverrideType, const char* szType) {
    if (!arg)
        return -3;
    if (!*arg)
        return -2;

    sockaddr_in soc_address{};
    soc_address.sin_family = AF_INET;
    soc_address.sin_port = htons(HTTP_PORT);
    // The host is what follows the last "@": "http://h:1@other/" is fetched from other.
    int status = HTParseInet(&soc_address, HTParseHost(arg).c_str());
    if (status)
        return status;

    int s = 0;
    status = connectTo(&soc_address, &s);
    if (status < 0 && soc_address.sin_port == htons(HTTP_PORT)) {
        Trace("HTTP: Port %d doesn't answer (status = %d). Trying good old port %d...\r\n",
              HTTP_PORT, status, FALLBACK_PORT);
        soc_address.sin_port = htons(FALLBACK_PORT);
        closeStored(s);
        status = connectTo(&soc_address, &s);
    }
    if (status < 0) {
        if (WWW_TraceFlag)
            TraceOutput("HTTP: Unable to connect to remote host for `%ls' (status = %d).\r\n",
                        HTTraceAddress(arg).c_str(), status);
        closeStored(s);
        return HTInetStatus("connect");
    }
    Trace("HTTP connected, socket %d\r\n", s);
    progress("Connected...");

    HTChunk* command = buildRequest(arg);
    if (!command || !command->data) {
        TraceOutOfMemory("http", "HTLoadHTTP");
        HTChunkFree(command);
        closeStored(s);
        return -1;
    }
    HTChunkTerminate(command);
    // The whole request, unformatted: it is longer than a trace line can be.
    if (WWW_TraceFlag)
        OutputDebugString(command->data);
    progress("Sending Command...");
    int sent = send(systemSocket(s), command->data, command->size - 1, 0);
    HTChunkFree(command);
    if (sent < 0) {
        Trace("HTTPAccess: Unable to send command.\r\n");
        closeStored(s);
        return HTInetStatus("send");
    }

    status = HTReadHTTPReply(s, arg, anAnchor, format_out, sink, bOverrideType, szType);
    closeStored(s);
    return status;
}
