// The telnet, rlogin and tn3270 hand-off: such an address starts the terminal
// program named after its scheme, with the host, user and port as its
// arguments; nothing is fetched.
#pragma once

#include "library/htanchor.h"
#include "library/htatom.h"
#include "library/htstream.h"

// A hand-off asked for into a sink, as an inline image or for a refused address.
constexpr int HT_TELNET_REFUSED = -10;

int HTLoadTelnet(const char* addr, HTParentAnchor* anchor, HTFormat format_out, HTStream* sink,
                 int bOverrideType, const char* szType);
