// The system's socket headers come before ours (which sets aside their
// AF_INET, INADDR_ANY and byte-order macros). POSIX calls and types are
// written with ::, ours with winsock::.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>

#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/winsock/winsock.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxSockets = 64;
constexpr int kSliceMs = 15;
constexpr int kSockaddrInSize = static_cast<int>(sizeof(winsock::sockaddr_in));

// Slot i holds the descriptor of socket number i + 1, or -1. Descriptors still
// open at exit are closed with the table.
struct SocketTable {
    std::array<int, kMaxSockets> fds;
    SocketTable() { fds.fill(-1); }
    ~SocketTable() {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    SocketTable(const SocketTable&) = delete;
    SocketTable& operator=(const SocketTable&) = delete;
};

SocketTable table;
int lastError = 0;
int startups = 0;
int timeoutMs = 60000;

void defaultHook() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

std::function<void()> blockingHook = defaultHook;

int fail(int code) {
    lastError = code;
    return winsock::SOCKET_ERROR;
}

winsock::SOCKET failSocket(int code) {
    lastError = code;
    return winsock::INVALID_SOCKET;
}

int fromErrno(int e) {
    switch (e) {
    case ECONNREFUSED:
        return winsock::WSAECONNREFUSED;
    case ETIMEDOUT:
        return winsock::WSAETIMEDOUT;
    case EHOSTUNREACH:
    case EHOSTDOWN:
        return winsock::WSAEHOSTUNREACH;
    case ENETUNREACH:
        return winsock::WSAENETUNREACH;
    case ENETDOWN:
        return winsock::WSAENETDOWN;
    case ECONNRESET:
    case EPIPE:
        return winsock::WSAECONNRESET;
    case ECONNABORTED:
        return winsock::WSAECONNABORTED;
    case EBADF:
    case ENOTSOCK:
        return winsock::WSAENOTSOCK;
    case EADDRINUSE:
        return winsock::WSAEADDRINUSE;
    case EADDRNOTAVAIL:
        return winsock::WSAEADDRNOTAVAIL;
    case EACCES:
    case EPERM:
        return winsock::WSAEACCES;
    case EFAULT:
        return winsock::WSAEFAULT;
    case EMFILE:
    case ENFILE:
        return winsock::WSAEMFILE;
    case ENOBUFS:
    case ENOMEM:
        return winsock::WSAENOBUFS;
    case EISCONN:
        return winsock::WSAEISCONN;
    case ENOTCONN:
        return winsock::WSAENOTCONN;
    case EAFNOSUPPORT:
        return winsock::WSAEAFNOSUPPORT;
    case EPROTONOSUPPORT:
        return winsock::WSAEPROTONOSUPPORT;
    case EOPNOTSUPP:
        return winsock::WSAEOPNOTSUPP;
    case EINPROGRESS:
        return winsock::WSAEINPROGRESS;
    case EALREADY:
        return winsock::WSAEALREADY;
    case EAGAIN:
        return winsock::WSAEWOULDBLOCK;
    case EINTR:
        return winsock::WSAEINTR;
    default:
        return winsock::WSAEINVAL;
    }
}

int failErrno() {
    return fail(fromErrno(errno));
}

// The descriptor of a socket number, or -1.
int descriptorOf(winsock::SOCKET s) {
    if (s < 1 || s > static_cast<winsock::SOCKET>(kMaxSockets))
        return -1;
    return table.fds[s - 1];
}

winsock::SOCKET takeNumber(int fd) {
    for (int i = 0; i < kMaxSockets; ++i) {
        if (table.fds[i] < 0) {
            table.fds[i] = fd;
            return static_cast<winsock::SOCKET>(i + 1);
        }
    }
    return winsock::INVALID_SOCKET;
}

// Waits until the socket is ready for `events`, in short slices with the
// blocking hook run between them. A call gives up once it has made no progress
// for the socket timeout; progress() restarts that clock. The hook may close
// the socket under us: the wait then ends as an interrupted call.
class Waiter {
  public:
    Waiter(winsock::SOCKET s, int fd) : s_(s), fd_(fd), limit_(timeoutMs), since_(Clock::now()) {}

    void progress() { since_ = Clock::now(); }

    // 0 when ready, else the WSA error code.
    int wait(short events) {
        for (;;) {
            int slice = kSliceMs;
            if (limit_ > 0) {
                auto waited =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since_)
                        .count();
                if (waited >= limit_)
                    return winsock::WSAETIMEDOUT;
                if (limit_ - waited < slice)
                    slice = static_cast<int>(limit_ - waited);
            }
            ::pollfd p{fd_, events, 0};
            int n = ::poll(&p, 1, slice);
            if (n > 0)
                return (p.revents & POLLNVAL) ? winsock::WSAENOTSOCK : 0;
            if (n < 0 && errno != EINTR)
                return fromErrno(errno);
            std::function<void()> hook = blockingHook;
            if (hook)
                hook();
            if (descriptorOf(s_) != fd_)
                return winsock::WSAEINTR;
        }
    }

  private:
    winsock::SOCKET s_;
    int fd_;
    long long limit_;
    Clock::time_point since_;
};

// Checks an IPv4 address handed in by the caller; 0 or the WSA error code.
int toPosix(const winsock::sockaddr* name, int namelen, ::sockaddr_in* out) {
    if (!name || namelen < kSockaddrInSize)
        return winsock::WSAEFAULT;
    winsock::sockaddr_in in;
    std::memcpy(&in, name, sizeof in);
    if (in.sin_family != AF_INET)
        return winsock::WSAEAFNOSUPPORT;
    std::memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    out->sin_port = in.sin_port;
    out->sin_addr.s_addr = in.sin_addr.s_addr;
    return 0;
}

// Hands an address back to the caller; 0 or the WSA error code.
int fromPosix(const ::sockaddr_in& in, winsock::sockaddr* name, int* namelen) {
    if (!name || !namelen || *namelen < kSockaddrInSize)
        return winsock::WSAEFAULT;
    winsock::sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = in.sin_port;
    out.sin_addr.s_addr = in.sin_addr.s_addr;
    std::memcpy(name, &out, sizeof out);
    *namelen = kSockaddrInSize;
    return 0;
}

// The answer of gethostbyname, kept until the next call.
struct HostAnswer {
    std::string name;
    std::vector<std::array<char, 4>> addresses;
    std::vector<char*> addressList;
    char* aliases[1] = {nullptr};
    winsock::hostent entry{};
};

HostAnswer host;

int fromLookupError(int code) {
    switch (code) {
    case EAI_NONAME:
        return winsock::WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
        return winsock::WSATRY_AGAIN;
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
        return winsock::WSANO_DATA;
    case EAI_MEMORY:
        return winsock::WSAENOBUFS;
    case EAI_SYSTEM:
        return fromErrno(errno);
    default:
        return winsock::WSANO_RECOVERY;
    }
}

template <typename T> T toBigEndian(T v) {
    if constexpr (std::endian::native == std::endian::big)
        return v;
    T r = 0;
    for (unsigned i = 0; i < sizeof(T); ++i) {
        r = static_cast<T>((r << 8) | (v & 0xFF));
        v = static_cast<T>(v >> 8);
    }
    return r;
}

} // namespace

int winsock::WSAStartup(WORD version, WSADATA* data) {
    BYTE major = static_cast<BYTE>(version & 0xFF);
    BYTE minor = static_cast<BYTE>(version >> 8);
    if (!data)
        return WSAEFAULT;
    if (major < 1 || (major == 1 && minor < 1))
        return WSAVERNOTSUPPORTED;
    std::memset(data, 0, sizeof *data);
    data->wVersion = MAKEWORD(1, 1);
    data->wHighVersion = MAKEWORD(1, 1);
    std::strcpy(data->szDescription, "Veltra sockets 1.1");
    std::strcpy(data->szSystemStatus, "Running");
    data->iMaxSockets = kMaxSockets;
    data->iMaxUdpDg = 0;
    ++startups;
    return 0;
}

int winsock::WSACleanup() {
    if (startups == 0)
        return fail(WSANOTINITIALISED);
    --startups;
    return 0;
}

int winsock::WSAGetLastError() {
    return lastError;
}

winsock::SOCKET winsock::socket(int af, int type, int protocol) {
    if (af != AF_INET)
        return failSocket(WSAEAFNOSUPPORT);
    if (type != SOCK_STREAM)
        return failSocket(WSAESOCKTNOSUPPORT);
    if (protocol != 0 && protocol != IPPROTO_TCP)
        return failSocket(WSAEPROTONOSUPPORT);
    int fd = ::socket(AF_INET, ::SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return failSocket(fromErrno(errno));
    SOCKET s = takeNumber(fd);
    if (s == INVALID_SOCKET) {
        ::close(fd);
        return failSocket(WSAEMFILE);
    }
    return s;
}

int winsock::connect(SOCKET s, const sockaddr* name, int namelen) {
    int fd = descriptorOf(s);
    if (fd < 0)
        return fail(WSAENOTSOCK);
    ::sockaddr_in to;
    if (int code = toPosix(name, namelen, &to))
        return fail(code);
    if (::connect(fd, reinterpret_cast<::sockaddr*>(&to), sizeof to) == 0)
        return 0;
    // An interrupted connect goes on in the background, like one in progress.
    if (errno != EINPROGRESS && errno != EINTR)
        return failErrno();
    Waiter waiter(s, fd);
    if (int code = waiter.wait(POLLOUT))
        return fail(code);
    int error = 0;
    ::socklen_t len = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) < 0)
        return failErrno();
    if (error != 0)
        return fail(fromErrno(error));
    return 0;
}

int winsock::send(SOCKET s, const char* buf, int len, int flags) {
    int fd = descriptorOf(s);
    if (fd < 0)
        return fail(WSAENOTSOCK);
    if (len < 0)
        return fail(WSAEINVAL);
    if (len > 0 && !buf)
        return fail(WSAEFAULT);
    // The old flag values (out-of-band 1, don't route 4) are the system's own.
    int sysFlags = MSG_NOSIGNAL | (flags & (MSG_OOB | MSG_DONTROUTE));
    Waiter waiter(s, fd);
    int done = 0;
    while (done < len) {
        ::ssize_t n = ::send(fd, buf + done, static_cast<size_t>(len - done), sysFlags);
        if (n > 0) {
            done += static_cast<int>(n);
            waiter.progress();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return failErrno();
        if (int code = waiter.wait(POLLOUT))
            return fail(code);
    }
    return done;
}

int winsock::recv(SOCKET s, char* buf, int len, int flags) {
    int fd = descriptorOf(s);
    if (fd < 0)
        return fail(WSAENOTSOCK);
    if (len < 0)
        return fail(WSAEINVAL);
    if (len == 0)
        return 0;
    if (!buf)
        return fail(WSAEFAULT);
    // The old flag values (out-of-band 1, peek 2) are the system's own.
    int sysFlags = flags & (MSG_OOB | MSG_PEEK);
    Waiter waiter(s, fd);
    for (;;) {
        ::ssize_t n = ::recv(fd, buf, static_cast<size_t>(len), sysFlags);
        if (n >= 0)
            return static_cast<int>(n);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return failErrno();
        if (int code = waiter.wait(POLLIN))
            return fail(code);
    }
}

int winsock::closesocket(SOCKET s) {
    int fd = descriptorOf(s);
    if (fd < 0)
        return fail(WSAENOTSOCK);
    table.fds[s - 1] = -1;
    ::close(fd);
    return 0;
}

int winsock::bind(SOCKET s, const sockaddr* name, int namelen) {
    int fd = descriptorOf(s);
    if (fd < 0)
        return fail(WSAENOTSOCK);
    ::sockaddr_in at;
    if (int code = toPosix(name, namelen, &at))
        return fail(code);
    if (::bind(fd, reinterpret_cast<::sockaddr*>(&at), sizeof at) < 0)
        return failErrno();
    return 0;
}

int winsock::listen(SOCKET s, int backlog) {
    int fd = descriptorOf(s);
    if (fd < 0)
        return fail(WSAENOTSOCK);
    if (::listen(fd, backlog) < 0)
        return failErrno();
    return 0;
}

winsock::SOCKET winsock::accept(SOCKET s, sockaddr* addr, int* addrlen) {
    int fd = descriptorOf(s);
    if (fd < 0)
        return failSocket(WSAENOTSOCK);
    if (addr && (!addrlen || *addrlen < kSockaddrInSize))
        return failSocket(WSAEFAULT);
    Waiter waiter(s, fd);
    for (;;) {
        ::sockaddr_in from{};
        ::socklen_t len = sizeof from;
        int peer =
            ::accept4(fd, reinterpret_cast<::sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (peer >= 0) {
            SOCKET number = takeNumber(peer);
            if (number == INVALID_SOCKET) {
                ::close(peer);
                return failSocket(WSAEMFILE);
            }
            if (addr)
                fromPosix(from, addr, addrlen);
            return number;
        }
        // A connection that went away before it was taken is skipped.
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return failSocket(fromErrno(errno));
        if (int code = waiter.wait(POLLIN))
            return failSocket(code);
    }
}

int winsock::getsockname(SOCKET s, sockaddr* name, int* namelen) {
    int fd = descriptorOf(s);
    if (fd < 0)
        return fail(WSAENOTSOCK);
    ::sockaddr_in at{};
    ::socklen_t len = sizeof at;
    if (::getsockname(fd, reinterpret_cast<::sockaddr*>(&at), &len) < 0)
        return failErrno();
    if (int code = fromPosix(at, name, namelen))
        return fail(code);
    return 0;
}

winsock::hostent* winsock::gethostbyname(const char* name) {
    if (!name) {
        lastError = WSAEFAULT;
        return nullptr;
    }
    // A name of digits and dots only is an address, taken only in its full
    // four-number form: the resolver's shorthand forms ("1.2.3") are refused.
    if (*name && std::strspn(name, "0123456789.") == std::strlen(name)) {
        ::in_addr parsed;
        if (::inet_pton(AF_INET, name, &parsed) != 1) {
            lastError = WSAHOST_NOT_FOUND;
            return nullptr;
        }
    }
    ::addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = ::SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    ::addrinfo* found = nullptr;
    int rc = ::getaddrinfo(name, nullptr, &hints, &found);
    if (rc != 0) {
        lastError = fromLookupError(rc);
        return nullptr;
    }
    host.name = found->ai_canonname ? found->ai_canonname : name;
    host.addresses.clear();
    for (::addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addrlen < sizeof(::sockaddr_in))
            continue;
        std::array<char, 4> bytes;
        std::memcpy(bytes.data(), &reinterpret_cast<::sockaddr_in*>(a->ai_addr)->sin_addr, 4);
        bool seen = false;
        for (const auto& b : host.addresses)
            seen = seen || b == bytes;
        if (!seen)
            host.addresses.push_back(bytes);
    }
    ::freeaddrinfo(found);
    if (host.addresses.empty()) {
        lastError = WSANO_DATA;
        return nullptr;
    }
    host.addressList.clear();
    for (auto& b : host.addresses)
        host.addressList.push_back(b.data());
    host.addressList.push_back(nullptr);
    host.entry.h_name = host.name.data();
    host.entry.h_aliases = host.aliases;
    host.entry.h_addrtype = AF_INET;
    host.entry.h_length = 4;
    host.entry.h_addr_list = host.addressList.data();
    return &host.entry;
}

int winsock::gethostname(char* name, int namelen) {
    char local[HOST_NAME_MAX + 1] = {};
    if (!name || namelen <= 0)
        return fail(WSAEFAULT);
    if (::gethostname(local, sizeof local - 1) < 0)
        return failErrno();
    size_t length = std::strlen(local);
    if (length + 1 > static_cast<size_t>(namelen))
        return fail(WSAEFAULT);
    std::memcpy(name, local, length + 1);
    return 0;
}

winsock::u_short winsock::htons(u_short host) {
    return toBigEndian(host);
}
winsock::u_short winsock::ntohs(u_short net) {
    return toBigEndian(net);
}
winsock::u_long winsock::htonl(u_long host) {
    return toBigEndian(host);
}
winsock::u_long winsock::ntohl(u_long net) {
    return toBigEndian(net);
}

namespace platform {

std::function<void()> SetBlockingHook(std::function<void()> hook) {
    return std::exchange(blockingHook, std::move(hook));
}

void SetSocketTimeout(int milliseconds) {
    timeoutMs = milliseconds < 0 ? 0 : milliseconds;
}

int SocketDescriptor(SOCKET s) {
    return descriptorOf(s);
}

// On failure the descriptor stays the caller's.
SOCKET AdoptSocket(int fd) {
    if (fd < 0) {
        lastError = WSAENOTSOCK;
        return INVALID_SOCKET;
    }
    int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status | O_NONBLOCK) < 0) {
        lastError = fromErrno(errno);
        return INVALID_SOCKET;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    SOCKET s = takeNumber(fd);
    if (s == INVALID_SOCKET)
        lastError = WSAEMFILE;
    return s;
}

} // namespace platform
