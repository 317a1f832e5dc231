// The FTP client: files and directory listings in active mode (PORT), over
// logged-in control connections kept per server address, port and user.
#pragma once

#include <string>

#include "library/htanchor.h"
#include "library/htatom.h"
#include "library/htstream.h"

int HTFTPLoad(const char* name, HTParentAnchor* anchor, HTFormat format_out, HTStream* sink);

// Keeps a password written in an ftp (or file) address ("user:pw@host") for
// that host, port and user, and returns the address without it; any other
// address comes back as it is.
std::string HTFTPKeepPassword(const char* address);
