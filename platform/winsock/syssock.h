// The system's sockets under the layer's calls. Private to platform/winsock:
// winsock.cpp keeps the socket table, the blocking wait and the error codes,
// syssock.cpp alone includes the system's socket headers, and the two meet
// only through these plain declarations, so neither unit sees the other's
// names for the same things. Each call returns what the system call returns
// and leaves errno as the system set it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace syssock {

// An IPv4 address and port, both in network byte order.
struct Endpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};

// A TCP socket that does not block and is closed on exec.
int OpenStream();
int Close(int fd);
int Connect(int fd, const Endpoint& to);
// The error a connection made in the background ended with, into `error`.
int PendingError(int fd, int* error);
// The old library's flag values are the system's own: out-of-band 1 and
// don't route 4 for Send, out-of-band 1 and peek 2 for Receive; other bits
// are dropped. Send never raises SIGPIPE.
long Send(int fd, const char* buf, std::size_t len, int flags);
long Receive(int fd, char* buf, std::size_t len, int flags);
int Bind(int fd, const Endpoint& at);
int Listen(int fd, int backlog);
// The next connection, not blocking and closed on exec; its peer into `from`.
int Accept(int fd, Endpoint* from);
int LocalEndpoint(int fd, Endpoint* at);
// A descriptor made elsewhere becomes non-blocking, then close-on-exec; -1
// when it cannot be made non-blocking.
int MakeNonBlockingCloseOnExec(int fd);

enum class Direction { Read, Write };
// Waits at most `ms` for the descriptor to be ready: 1 when it is, 0 when
// the time ran out, -1 on failure (EBADF for a descriptor that is not open).
int WaitReady(int fd, Direction direction, int ms);

// Whether `text` reads as an IPv4 address of four numbers.
bool IsDottedQuad(const char* text);

enum class Lookup { Found, NotFound, TryAgain, NoData, NoMemory, SystemError, Failed };
// The IPv4 addresses of a host, each once and in the resolver's order (Found
// may find none), and its canonical name (the name asked for when the
// resolver gives none). On failure the two are left as they were; SystemError
// leaves errno set.
Lookup LookUpHost(const char* name, std::string* canonical,
                  std::vector<std::array<char, 4>>* addresses);
int HostName(std::string* name);

} // namespace syssock
