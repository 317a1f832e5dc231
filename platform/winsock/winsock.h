// Blocking IPv4 TCP sockets with the old sockets library's calls. Socket
// numbers come from the layer's own table (never 0). A call that would block
// waits in poll() and meanwhile dispatches the window system's events (the
// blocking hook), which also runs every 50 ms while data arrives at once; a
// failing call keeps its own error for WSAGetLastError. A socket that
// receives less than 1 KB in 60 s has stalled: its calls fail with
// WSAETIMEDOUT.
// Tests reach the hook, the wait limit and the descriptors behind socket
// numbers through platform/testing/sockets.h.
//
// Every name lives in namespace winsock, and the header asks nothing of the
// order of includes. The browser's units write `using namespace winsock;` in
// their own .cpp and call the old names; a unit that uses the system's
// sockets as well (a test playing the peer) writes ours with winsock:: and
// the system's with ::.
//
// The system headers may give some of these names as macros. The byte-order
// calls are declared with their names in parentheses, where a function-like
// macro does not expand (call ours as `(winsock::htons)(x)` where the
// system's macro is in force). The constants are declared with the system's
// macro set aside and then put back, so that a unit sees the same macros
// after this header as before it; where the system's macro is in force it
// gives the same value as ours.
#pragma once

#include <cstdint>

#include "platform/kernel/types.h"

namespace winsock {

using u_char = std::uint8_t;
using u_short = std::uint16_t;
using u_long = std::uint32_t;
using SOCKET = unsigned int;

constexpr SOCKET INVALID_SOCKET = ~0u;
constexpr int SOCKET_ERROR = -1;

// The system's macros of these names are set aside here and put back below.
#pragma push_macro("AF_INET")
#pragma push_macro("PF_INET")
#pragma push_macro("SOCK_STREAM")
#pragma push_macro("IPPROTO_TCP")
#pragma push_macro("INADDR_ANY")
#undef AF_INET
#undef PF_INET
#undef SOCK_STREAM
#undef IPPROTO_TCP
#undef INADDR_ANY
constexpr int AF_INET = 2;
constexpr int PF_INET = 2;
constexpr int SOCK_STREAM = 1;
constexpr int IPPROTO_TCP = 6;
constexpr u_long INADDR_ANY = 0;
#pragma pop_macro("INADDR_ANY")
#pragma pop_macro("IPPROTO_TCP")
#pragma pop_macro("SOCK_STREAM")
#pragma pop_macro("PF_INET")
#pragma pop_macro("AF_INET")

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
// Cancels the blocking call in progress (called from inside the blocking
// hook): it fails with WSAEINTR. SOCKET_ERROR with WSAEINVAL when no call
// blocks.
int WSACancelBlockingCall();
// TRUE while a blocking call is in progress.
BOOL WSAIsBlocking();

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

u_short(htons)(u_short host);
u_short(ntohs)(u_short net);
u_long(htonl)(u_long host);
u_long(ntohl)(u_long net);

} // namespace winsock

namespace platform {

// Runs the blocking hook when it has not run for 50 ms, as socket calls do:
// a long transfer outside them (a large local file) keeps the windows alive
// the same way.
void RunBlockingHookWhenDue();

} // namespace platform
