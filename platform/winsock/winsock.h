// Blocking IPv4 TCP sockets with the old sockets library's calls. Socket
// numbers come from the layer's own table (never 0). A call that would block
// waits in poll() and meanwhile dispatches the window system's events (the
// blocking hook); a failing call keeps its own error for WSAGetLastError.
//
// The calls live in namespace winsock, brought into the global scope, so
// that they never meet the system's socket declarations. A unit that needs
// those as well (the layer itself, tests that play the peer) includes the
// system headers before this one and writes their names with ::.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/kernel/types.h"

// The system headers give these as macros, which would mangle ours.
#undef AF_INET
#undef PF_INET
#undef INADDR_ANY
#undef htons
#undef ntohs
#undef htonl
#undef ntohl

namespace winsock {

using u_char = std::uint8_t;
using u_short = std::uint16_t;
using u_long = std::uint32_t;
using SOCKET = unsigned int;

constexpr SOCKET INVALID_SOCKET = ~0u;
constexpr int SOCKET_ERROR = -1;

constexpr int AF_INET = 2;
constexpr int PF_INET = 2;
constexpr int SOCK_STREAM = 1;
constexpr int IPPROTO_TCP = 6;
constexpr u_long INADDR_ANY = 0;

// Error codes.
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

struct in_addr {
    u_long s_addr; // network byte order: the first byte is the first number
};

struct sockaddr {
    u_short sa_family;
    char sa_data[14];
};

struct sockaddr_in {
    short sin_family;
    u_short sin_port; // network byte order
    in_addr sin_addr;
    char sin_zero[8];
};

struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
};

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
};

inline WORD MAKEWORD(BYTE low, BYTE high) {
    return static_cast<WORD>(low | (high << 8));
}

int WSAStartup(WORD version, WSADATA* data);
int WSACleanup();
int WSAGetLastError();

SOCKET socket(int af, int type, int protocol);
int connect(SOCKET s, const sockaddr* name, int namelen);
int send(SOCKET s, const char* buf, int len, int flags);
int recv(SOCKET s, char* buf, int len, int flags);
int closesocket(SOCKET s);
int bind(SOCKET s, const sockaddr* name, int namelen);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen);
int getsockname(SOCKET s, sockaddr* name, int* namelen);

// The answer lives until the next call.
hostent* gethostbyname(const char* name);
int gethostname(char* name, int namelen);

u_short htons(u_short host);
u_short ntohs(u_short net);
u_long htonl(u_long host);
u_long ntohl(u_long net);

} // namespace winsock

using namespace winsock;

namespace platform {

// Runs while a socket call waits; the default dispatches pending Qt events.
// Returns the previous hook.
std::function<void()> SetBlockingHook(std::function<void()> hook);
// How long one call may wait without progress before it fails with
// WSAETIMEDOUT; 0 waits for ever.
void SetSocketTimeout(int milliseconds);
// The descriptor behind a socket number, or -1 (for tests that play the peer).
int SocketDescriptor(SOCKET s);
// Makes a connected socket number from a descriptor the caller made (a socket
// pair in tests); INVALID_SOCKET when the table is full.
SOCKET AdoptSocket(int fd);

} // namespace platform
