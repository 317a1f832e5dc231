#include "library/htftp.h"

#include "library/html.h"

// The FTP client is not part of the browser yet: an address that needs it
// fails with the alert below.
int HTFTPLoad(const char*, HTParentAnchor*, HTFormat, HTStream* sink) {
    return HTLoadError(sink, 501, "FTP is not available yet.");
}
