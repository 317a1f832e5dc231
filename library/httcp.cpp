/*
 * Turns host text into a socket address and back, and reports the local host name and socket
 * errors. HTParseInet takes the port first, then tries the host as four numbers, and asks the
 * resolver only if that fails. HTInetString and HTHostName return storage kept here, which callers
 * must not free.
 */
#include "library/httcp.h"

#include <cstring>

#include "library/winutils.h"
#include "platform/kernel/decimal.h"
#include "platform/kernel/format.h"

using namespace winsock;

namespace {

// Exactly four numbers 0-255 separated by dots, stored first number first.
bool dottedAddress(const char* host, in_addr* out) {
    unsigned char bytes[4];
    const char* p = host;
    for (int i = 0; i < 4; ++i) {
        long long value = 0;
        const char* end = readDecimal(p, 256, &value);
        // Refuses a missing number, more than three characters, or a value over 255, so
        // "1.2.3.0004" goes to the resolver as a name.
        if (end == p || end - p > 3 || value > 255)
            return false;
        p = end;
        bytes[i] = static_cast<unsigned char>(value);
        if (i < 3 && *p++ != '.')
            return false;
    }
    if (*p)
        return false;
    std::memcpy(&out->s_addr, bytes, 4);
    return true;
}

} // namespace

int HTParseInet(sockaddr_in* sin, const char* str) {
    if (!sin || !str)
        return -1;
    char host[256];
    std::size_t n = std::strlen(str);
    if (n > sizeof host - 1)
        n = sizeof host - 1;
    std::memcpy(host, str, n);
    host[n] = '\0';

    if (char* colon = std::strchr(host, ':')) {
        *colon = '\0';
        const char* port = colon + 1;
        long long value = 0;
        // With no digits after the colon, as in "host:", the caller's default port stays; "host:0"
        // is refused.
        if (readDecimal(port, 65536, &value) != port) {
            if (value < 1 || value > 65535)
                return -1;
            // The port is stored before the host is resolved, so a failed lookup can still leave
            // it changed.
            sin->sin_port = htons(static_cast<u_short>(value));
        }
    }

    if (!dottedAddress(host, &sin->sin_addr)) {
        hostent* phost = gethostbyname(host);
        // The four-byte copy below relies on these checks; only the first address of the answer is
        // used.
        if (!phost || phost->h_addrtype != AF_INET || phost->h_length != 4 || !phost->h_addr_list ||
            !phost->h_addr_list[0]) {
            if (WWW_TraceFlag) {
                // The error is fetched before the trace calls, which could replace it.
                int error = WSAGetLastError();
                TraceOutput("HTTPAccess: Can't find internet node name `%ls' error=%d .\n",
                            TraceText(host).c_str(), error);
            }
            return -1;
        }
        std::memcpy(&sin->sin_addr.s_addr, phost->h_addr_list[0], 4);
    }

    const auto* b = reinterpret_cast<const unsigned char*>(&sin->sin_addr.s_addr);
    Trace("TCP: Parsed address as port (%u) %u, IP address %d.%d.%d.%d\n",
          static_cast<unsigned>(sin->sin_port), static_cast<unsigned>(ntohs(sin->sin_port)), b[0],
          b[1], b[2], b[3]);
    return 0;
}

const char* HTInetString(const sockaddr_in* sin) {
    static char text[16];
    const auto* b = reinterpret_cast<const unsigned char*>(&sin->sin_addr.s_addr);
    wsprintf(text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return text;
}

const char* HTHostName() {
    static char* hostName = nullptr;
    static bool asked = false;
    if (!asked) {
        // Set before the lookup, so a failure is remembered too and later calls return null
        // without asking again.
        asked = true;
        char name[65];
        if (gethostname(name, sizeof name) == 0) {
            name[sizeof name - 1] = '\0';
            Trace("TCP: Local host name is %ls\n", name);
            std::size_t n = std::strlen(name);
            hostName = static_cast<char*>(WinMalloc(static_cast<DWORD>(n + 1), "httcp", __LINE__));
            if (hostName)
                std::memcpy(hostName, name, n + 1);
        }
    }
    return hostName;
}

int HTInetStatus(const char* where) {
    Trace("TCP: Unknown Error after call to %ls() failed.\r\n", where ? where : "");
    int err = WSAGetLastError();
    // Error 10061 becomes -10061, and a code of zero becomes -1, so the result cannot pass for
    // success.
    return err > 0 ? -err : -1;
}
