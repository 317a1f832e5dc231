/*
 * Carries IPv4 stream socket calls and host lookups to the system, converting between Endpoint and
 * the system's address structure on the way. Sockets made here do not block, so winsock.cpp tries
 * a call first, waits in WaitReady when it cannot finish, then tries again or, after a connect,
 * asks PendingError for the outcome. No state is kept between calls, and each descriptor stays the
 * caller's to close.
 */
#include "platform/winsock/syssock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

::sockaddr_in toSystem(const syssock::Endpoint& e) {
    ::sockaddr_in in;
    std::memset(&in, 0, sizeof in);
    in.sin_family = AF_INET;
    // Port and address are already in network byte order and are copied unswapped. Swapping again
    // on a little-endian machine would turn port 80 (0x0050) into 20480 (0x5000).
    in.sin_port = e.port;
    in.sin_addr.s_addr = e.address;
    return in;
}

syssock::Endpoint fromSystem(const ::sockaddr_in& in) {
    return {in.sin_addr.s_addr, in.sin_port};
}

} // namespace

namespace syssock {

int OpenStream() {
    return ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

int Close(int fd) {
    return ::close(fd);
}

int Connect(int fd, const Endpoint& to) {
    ::sockaddr_in in = toSystem(to);
    return ::connect(fd, reinterpret_cast<::sockaddr*>(&in), sizeof in);
}

int PendingError(int fd, int* error) {
    ::socklen_t len = sizeof *error;
    // Reading SO_ERROR also clears it, so a connect's outcome can be fetched only once. The return
    // value tells only whether the query worked.
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, error, &len);
}

long Send(int fd, const char* buf, std::size_t len, int flags) {
    // Flags of 7 reach the system as 5, plus MSG_NOSIGNAL; a closed connection then shows up as
    // EPIPE.
    return ::send(fd, buf, len, MSG_NOSIGNAL | (flags & (MSG_OOB | MSG_DONTROUTE)));
}

long Receive(int fd, char* buf, std::size_t len, int flags) {
    return ::recv(fd, buf, len, flags & (MSG_OOB | MSG_PEEK));
}

int Bind(int fd, const Endpoint& at) {
    ::sockaddr_in in = toSystem(at);
    return ::bind(fd, reinterpret_cast<::sockaddr*>(&in), sizeof in);
}

int Listen(int fd, int backlog) {
    return ::listen(fd, backlog);
}

int Accept(int fd, Endpoint* from) {
    ::sockaddr_in in{};
    ::socklen_t len = sizeof in;
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so it is
    // requested here.
    int peer =
        ::accept4(fd, reinterpret_cast<::sockaddr*>(&in), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (peer >= 0)
        *from = fromSystem(in);
    return peer;
}

int LocalEndpoint(int fd, Endpoint* at) {
    ::sockaddr_in in{};
    ::socklen_t len = sizeof in;
    if (::getsockname(fd, reinterpret_cast<::sockaddr*>(&in), &len) < 0)
        return -1;
    *at = fromSystem(in);
    return 0;
}

int MakeNonBlockingCloseOnExec(int fd) {
    // F_SETFL replaces the status flags, so the present ones are read first and kept.
    int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status | O_NONBLOCK) < 0)
        return -1;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return 0;
}

int WaitReady(int fd, Direction direction, int ms) {
    ::pollfd p{fd, static_cast<short>(direction == Direction::Read ? POLLIN : POLLOUT), 0};
    int n = ::poll(&p, 1, ms);
    // poll counts a closed descriptor as ready and flags it POLLNVAL. POLLERR and POLLHUP still
    // return 1, leaving the next socket call to report the error.
    if (n > 0 && (p.revents & POLLNVAL)) {
        errno = EBADF;
        return -1;
    }
    return n > 0 ? 1 : n;
}

bool IsDottedQuad(const char* text) {
    ::in_addr parsed;
    return ::inet_pton(AF_INET, text, &parsed) == 1;
}

Lookup LookUpHost(const char* name, std::string* canonical,
                  std::vector<std::array<char, 4>>* addresses) {
    ::addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type, getaddrinfo may list each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    ::addrinfo* found = nullptr;
    switch (::getaddrinfo(name, nullptr, &hints, &found)) {
    case 0:
        break;
    case EAI_NONAME:
        return Lookup::NotFound;
    case EAI_AGAIN:
        return Lookup::TryAgain;
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
        return Lookup::NoData;
    case EAI_MEMORY:
        return Lookup::NoMemory;
    case EAI_SYSTEM:
        return Lookup::SystemError;
    default:
        return Lookup::Failed;
    }
    *canonical = found->ai_canonname ? found->ai_canonname : name;
    addresses->clear();
    for (::addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(::sockaddr_in))
            continue;
        std::array<char, 4> bytes;
        std::memcpy(bytes.data(), &reinterpret_cast<::sockaddr_in*>(a->ai_addr)->sin_addr, 4);
        // Results a, b, a are stored as a, b.
        bool seen = false;
        for (const auto& b : *addresses)
            seen = seen || b == bytes;
        if (!seen)
            addresses->push_back(bytes);
    }
    ::freeaddrinfo(found);
    return Lookup::Found;
}

int HostName(std::string* name) {
    // The last byte is withheld from gethostname and stays zero, so the string always ends.
    char local[HOST_NAME_MAX + 1] = {};
    if (::gethostname(local, sizeof local - 1) < 0)
        return -1;
    *name = local;
    return 0;
}

} // namespace syssock
