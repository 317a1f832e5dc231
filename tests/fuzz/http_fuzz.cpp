// Feeds a server's reply into the HTTP client's reply reader: the status line,
// the MIME header parser, the stream stack's choice and the body out to
// recording streams.
//
// Input: byte 0 chooses the load (bit 0: a sink as for Load to Disk; bits 1-2:
// the address, so the suffix an HTTP/0.9 reply is typed by; bit 3: the type
// given by the caller), byte 1 the size of the pieces the reply arrives in
// (1 to 255 bytes for the first 256 bytes, one piece per read), the rest is the reply.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "library/htanchor.h"
#include "library/htfile.h"
#include "library/htformat.h"
#include "library/htinit.h"
#include "library/http.h"
#include "library/winutils.h"
#include "platform/testing/sockets.h"
#include "platform/winsock/winsock.h"
#include "recorders.h"

namespace {

Record page;

HTStream* pageConverter(HTPresentation* pres, HTParentAnchor* anchor, HTStream* sink) {
    return RecordingConverter(pres, anchor, sink);
}

const char* const addresses[] = {"http://h/f.html", "http://h/f.txt", "http://h/dir/",
                                 "http://h/f.gif"};
HTParentAnchor* anchors[4];

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // No settings file: no viewers are configured.
    setenv("VELTRA_HOME", "/dev/null/veltra", 1);
    SetConverterRecord(&page);
    HTFormatInit();
    HTSetConversion("text/plain", "www/present", pageConverter, 1.0f, 0, 0);
    HTSetConversion("text/html", "www/present", pageConverter, 1.0f, 0, 0);
    HTFileInit();
    for (int i = 0; i < 4; ++i)
        anchors[i] = HTAnchor_parent(HTAnchor_findAddress(addresses[i]));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const uint8_t mode = data[0];
    const std::size_t piece = 1 + data[1] % 255;
    data += 2;
    size -= 2;

    // Packets keep their bounds, so each read gets exactly one piece.
    int fds[2];
    if (::socketpair(AF_UNIX, ::SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
        return 0;
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    // The chosen size holds for the first 256 bytes, where the status line is
    // read; then the pieces are as large as the status-line reads allow.
    for (std::size_t done = 0, n; done < size; done += n) {
        n = done < 256 ? piece : 255;
        if (n > size - done)
            n = size - done;
        if (::send(fds[1], data + done, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n))
            break;
    }
    ::close(fds[1]);
    winsock::SOCKET ours = platform::AdoptSocket(fds[0]);
    if (ours == winsock::INVALID_SOCKET) {
        ::close(fds[0]);
        return 0;
    }

    const int which = (mode >> 1) & 3;
    page = Record{};
    Record disk;
    HTStream* sink = (mode & 1) ? NewRecordingStream(&disk) : nullptr;
    HTReadHTTPReply(static_cast<int>(ours) + HT_SOCKET_OFFSET, addresses[which], anchors[which],
                    HTAtom_for("www/present"), sink, mode & 8, "text/plain");
    winsock::closesocket(ours);

    // Every stream made is ended at most once and freed exactly once; a sink
    // the load did not take is the caller's to free.
    check(page.freed <= 1 && page.ended <= page.freed);
    check(disk.freed <= 1 && disk.ended <= 1);
    if (sink && !disk.freed)
        sink->isa->free(sink);
    return 0;
}
