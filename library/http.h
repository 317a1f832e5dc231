// The HTTP/1.0 client: the load routine of the "http" protocol record.
#pragma once

#include "library/htaccess.h"

// Failed loads of replies that carry no document: nothing arrived, or the
// body ended before the length its header declared.
constexpr int HT_EMPTY_REPLY = -20;
constexpr int HT_INCOMPLETE_REPLY = -21;

int HTLoadHTTP(const char* arg, HTParentAnchor* anAnchor, HTFormat format_out, HTStream* sink,
               int bOverrideType, const char* szType);

// Reads the reply to a request already sent on the stored socket number `s`
// (socket plus HT_SOCKET_OFFSET) and pushes it into the stream stack, as
// HTLoadHTTP does; leaves the socket open. Its status is HTLoadHTTP's.
int HTReadHTTPReply(int s, const char* arg, HTParentAnchor* anAnchor, HTFormat format_out,
                    HTStream* sink, int bOverrideType, const char* szType);
