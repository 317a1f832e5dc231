// Feeds a server's bytes into the FTP client's readers: the reply reader of
// the control connection and the listing reader of the data connection,
// through the same per-connection buffer the sockets fill.
//
// Input: byte 0 chooses the reader (bit 0: the listing; bit 1: a directory
// below the root), byte 1 the size of the pieces the bytes arrive in (0: all
// at once), the rest is what the server sent.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "library/testing.h"
#include "library/winutils.h"
#include "recorders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const uint8_t mode = data[0];
    const int piece = data[1];
    const char* bytes = reinterpret_cast<const char*>(data + 2);
    const int n = static_cast<int>(size - 2);
    if (mode & 1) {
        Record page;
        const char* path = (mode & 2) ? "/pub/dir/" : "/";
        HTFTPWriteListing(NewRecordingStructured(&page), "ftp://h/pub/dir/", path, bytes, n, piece);
        check(page.ended == 1 && page.freed == 1);
        // The page always ends with its list.
        check(page.events.size() >= 5 &&
              page.events.compare(page.events.size() - 5, 5, "</UL>") == 0);
    } else {
        std::string seen;
        int replies = HTFTPReadReplies(bytes, n, piece, &seen);
        check(replies >= 0 && replies <= n);
    }
    return 0;
}
