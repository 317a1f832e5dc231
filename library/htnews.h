// The news client: the newsgroup list, group indexes in blocks of articles and
// articles with their reference links, from the one NNTP server named by
// "NNTP_Server" of "Services", over a connection kept from load to load.
#pragma once

#include "library/htanchor.h"
#include "library/htatom.h"
#include "library/htstream.h"

// The news server's name from the configuration (owned), or null.
extern char* HTNewsHost;

int HTLoadNews(const char* arg, HTParentAnchor* anAnchor, HTFormat format_out, HTStream* stream,
               int bOverrideType, const char* szType);
