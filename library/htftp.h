// The FTP client.
#pragma once

#include "library/htanchor.h"
#include "library/htatom.h"
#include "library/htstream.h"

int HTFTPLoad(const char* name, HTParentAnchor* anchor, HTFormat format_out, HTStream* sink);
