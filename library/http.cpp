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

    char* host = HTParse(arg, "", WANT_HOST);
    if (host && *host) {
        const char* at = std::strrchr(host, '@');
        HTChunkPuts(command, "Host: ");
        putEncoded(command, at ? at + 1 : host);
        HTChunkPuts(command, "\r\n");
    }
    WinFree(host);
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
int pumpBody(int s, HTStream* target, const HTStreamClass& targetClass) {
    char* block = static_cast<char*>(WinMalloc(BODY_BLOCK_SIZE, "http", __LINE__));
    if (!block)
        return HTCopy(s, target);
    int status = 0;
    for (;;) {
        int n = recv(systemSocket(s), block, BODY_BLOCK_SIZE, 0);
        if (n <= 0) {
            if (n < 0) {
                int err = WSAGetLastError();
                status = err > 0 ? -err : -1;
                Trace("HTFormat: Read error, read returns %d\r\n", status);
            }
            break;
        }
        lTransferFileBytes += n;
        HTShowTransferProgress();
        targetClass.put_block(target, block, n);
    }
    WinFree(block);
    return status;
}

} // namespace

int HTReadHTTPReply(int s, const char* arg, HTParentAnchor* anAnchor, HTFormat format_out,
                    HTStream* sink, int bOverrideType, const char* szType) {
    ReplyBuffers buffers;
    int size = LINE_BUFFER_SIZE;
    if (!grow(buffers, size)) {
        TraceOutOfMemory("http", "HTLoadHTTP");
        return -1;
    }
    int length = 0;
    LONG bytes_already_read = 0;
    char* eol = nullptr;
    for (;;) {
        if (size - length < MIN_FREE) {
            if (!grow(buffers, size * 2)) {
                TraceOutOfMemory("http", "HTLoadHTTP");
                return -1;
            }
            size *= 2;
        }
        char* line_buffer = buffers.line_buffer;
        progress("Reading response...");
        int asked = size - length - 1;
        int got = recv(systemSocket(s), line_buffer + length, asked, 0);
        Trace("Rx: (%ld) %d->%d\r\n", static_cast<LONG>(length), asked, got);
        if (got < 0) {
            HTAlert("Unexpected network read error on response");
            return got;
        }
        if (got == 0)
            break;
        bytes_already_read += got;
        line_buffer[length + got] = '\0';
        std::memcpy(buffers.line_kept_clean, line_buffer, static_cast<std::size_t>(length + got));
        if (auto* nl = static_cast<char*>(std::memchr(line_buffer + length, '\n', got))) {
            if (nl > line_buffer && nl[-1] == '\r')
                nl[-1] = ' ';
            *nl = '\0';
            eol = nl;
        }
        length += got;
        if (eol || bytes_already_read >= STATUS_LINE_LIMIT)
            break;
    }
    if (bytes_already_read == 0) {
        Trace("HTTP: Empty reply.\r\n");
        return HT_EMPTY_REPLY;
    }

    char* line_buffer = buffers.line_buffer;
    char server_version[VERSION_SIZE + 1];
    int server_status = 0;
    int fields = scanStatusLine(line_buffer, server_version, &server_status);
    Trace("\"%ls\"\r\n", line_buffer);

    HTFormat format_in;
    const char* start_of_data;
    int data_length;
    if (fields == 2 && std::strncmp(server_version, "HTTP/", 5) == 0 && server_version[6] == '.') {
        Trace("----- Talking HTTP1.0 ! \r\n");
        format_in = HTAtom_for("www/mime");
        start_of_data = eol ? eol + 1 : line_buffer + length;
        data_length = static_cast<int>(line_buffer + length - start_of_data);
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
                format_in = HTAtom_for("text/html");
            } else {
                char* host = HTParse(arg, "", WANT_HOST);
                char text[ALERT_SIZE];
                wsprintf(text, "HTTP server at %ls replies: \n %ls", host ? host : "", line_buffer);
                WinFree(host);
                return HTLoadError(sink, server_status, text);
            }
            break;
        default:
            HTAlert("Unknown status reply from server!");
            break;
        }
    } else {
        if (sink) {
            format_in = HTAtom_for("application/binary");
        } else {
            char* path = HTParse(arg, "", WANT_PATH | WANT_PUNCTUATION);
            format_in = HTFileFormat(path ? path : "", 1);
            WinFree(path);
        }
        start_of_data = buffers.line_kept_clean;
        data_length = length;
    }
    if (bOverrideType && szType)
        format_in = HTAtom_for(szType);

    HTStream* target = HTStreamStack(format_in, format_out, sink, anAnchor);
    if (!target) {
        char text[ALERT_SIZE];
        wsprintf(text, "Sorry, no known way of converting %ls to %ls.", HTAtom_name(format_in),
                 HTAtom_name(format_out));
        TraceOutput("HTTP: %ls", text);
        return HTLoadError(sink, 501, text);
    }
    const HTStreamClass targetClass = *target->isa;
    if (data_length > 0)
        targetClass.put_block(target, start_of_data, data_length);
    int copied = pumpBody(s, target, targetClass);
    targetClass.end_document(target);
    HTFormat unconverted = HTMIME_unconverted(target);
    int incomplete = HTMIME_incomplete(target);
    targetClass.free(target);

    if (copied < 0)
        return copied;
    if (unconverted) {
        char text[ALERT_SIZE];
        wsprintf(text, "Sorry, no known way of converting %ls to %ls.", HTAtom_name(unconverted),
                 HTAtom_name(format_out));
        TraceOutput("HTTP: %ls", text);
        return HTLoadError(sink, 501, text);
    }
    if (incomplete) {
        Trace("HTTP: Reply ended before its declared length.\r\n");
        return HT_INCOMPLETE_REPLY;
    }
    return HT_DOCUMENT_LOADED;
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
    char* host = HTParse(arg, "", WANT_HOST);
    int status = HTParseInet(&soc_address, host ? host : "");
    WinFree(host);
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
        Trace("HTTP: Unable to connect to remote host for `%ls' (status = %d).\r\n", arg, status);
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
