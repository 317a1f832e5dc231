// TCP utilities of the protocol clients.
#pragma once

#include "platform/winsock/winsock.h"

// Parses "host" or "host:port" into `sin` (family and default port already
// set). 0, or a negative value when the host or the port is not usable.
int HTParseInet(winsock::sockaddr_in* sin, const char* str);
// The address as dotted decimal text, in a buffer the next call overwrites.
const char* HTInetString(const winsock::sockaddr_in* sin);
// The local host name, looked up once; null when it is not known.
const char* HTHostName();
// The status of a failed socket call: always negative.
int HTInetStatus(const char* where);
