// The socket table, the blocking wait and the error codes. The system's
// sockets are reached through syssock.h only, so the old library's names
// written here are ours alone.
#include "platform/winsock/winsock.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/sockets.h"
#include "platform/winsock/syssock.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxSockets = 64;
constexpr int kSliceMs = 15;
// A call runs the blocking hook at least this often, also when every read
// finds its data at once, so the windows stay alive while data pours in.
constexpr int kHookPeriodMs = 50;
// A socket whose reads wait for the no-progress period (kNoProgressMs unless
// a test shortens it) while less than kProgressBytes arrive has stalled: its
// read fails with WSAETIMEDOUT, also while a trickle of bytes keeps coming.
constexpr int kNoProgressMs = 60000;
constexpr long kProgressBytes = 1024;
constexpr int kSockaddrInSize = static_cast<int>(sizeof(winsock::sockaddr_in));

// Progress of one socket: how long its reads have waited since its current
// period began, and the bytes they have received. A period begins when the
// socket is made, when a send completes (a new exchange) and when
// kProgressBytes have arrived. Time nobody reads (a control connection idle
// during a transfer) does not count.
struct Progress {
    Clock::duration waited{};
    long bytes = 0;
};

// Slot i holds the descriptor of socket number i + 1, or -1, and its
// progress. Descriptors still open at exit are closed with the table.
struct SocketTable {
    std::array<int, kMaxSockets> fds;
    std::array<Progress, kMaxSockets> progress;
    SocketTable() { fds.fill(-1); }
    ~SocketTable() {
        for (int fd : fds)
            if (fd >= 0)
                syssock::Close(fd);
    }
    SocketTable(const SocketTable&) = delete;
    SocketTable& operator=(const SocketTable&) = delete;
};

SocketTable table;
int lastError = 0;
int startups = 0;
int timeoutMs = kNoProgressMs;

void defaultHook() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

std::function<void()> blockingHook = defaultHook;

// The blocking calls in progress (a hook may make calls of its own), whether
// WSACancelBlockingCall has cancelled them, and when the hook last ran.
int blockingDepth = 0;
bool cancelled = false;
Clock::time_point hookRan = Clock::now();

void runHook() {
    hookRan = Clock::now();
    std::function<void()> hook = blockingHook;
    if (hook)
        hook();
}

// Marks a blocking call for its life; the outermost one clears a cancel.
class BlockingCall {
  public:
    BlockingCall() {
        if (blockingDepth++ == 0)
            cancelled = false;
    }
    ~BlockingCall() {
        if (--blockingDepth == 0)
            cancelled = false;
    }
    BlockingCall(const BlockingCall&) = delete;
    BlockingCall& operator=(const BlockingCall&) = delete;
};

// Runs the hook when it has not run for kHookPeriodMs; true when the call
// has been cancelled meanwhile.
bool hookIfDue() {
    if (Clock::now() - hookRan >= std::chrono::milliseconds(kHookPeriodMs))
        runHook();
    return cancelled;
}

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

Progress& progressOf(winsock::SOCKET s) {
    return table.progress[s - 1];
}

// Counts a read's bytes and its waiting; enough bytes begin a new period.
void received(winsock::SOCKET s, long n, Clock::duration waited) {
    Progress& p = progressOf(s);
    p.bytes += n;
    p.waited += waited;
    if (p.bytes >= kProgressBytes)
        p = Progress{};
}

winsock::SOCKET takeNumber(int fd) {
    for (int i = 0; i < kMaxSockets; ++i) {
        if (table.fds[i] < 0) {
            table.fds[i] = fd;
            table.progress[i] = Progress{};
            return static_cast<winsock::SOCKET>(i + 1);
        }
    }
    return winsock::INVALID_SOCKET;
}

// Waits until the socket is ready to read or to write, in short slices with
// the blocking hook run between them. A call gives up once it has made no
// progress for the socket timeout; progress() restarts that clock. A wait to
// read also gives up once the socket's period of progress has run out. The
// hook may close the socket under us, or cancel the call: the wait then ends
// as an interrupted call.
class Waiter {
  public:
    Waiter(winsock::SOCKET s, int fd) : s_(s), fd_(fd), limit_(timeoutMs), since_(Clock::now()) {}

    void progress() { since_ = Clock::now(); }
    // How long this call has waited so far.
    Clock::duration waited() const { return waited_; }

    // 0 when ready, else the WSA error code.
    int wait(syssock::Direction direction) {
        Clock::time_point entered = Clock::now();
        int code = waitReady(direction);
        waited_ += Clock::now() - entered;
        return code;
    }

  private:
    int waitReady(syssock::Direction direction) {
        // Reads count the socket's waiting of its period too.
        Clock::duration before = direction == syssock::Direction::Read
                                     ? progressOf(s_).waited + waited_
                                     : Clock::duration{};
        Clock::time_point entered = Clock::now();
        for (;;) {
            if (cancelled)
                return winsock::WSAEINTR;
            int slice = kSliceMs;
            if (limit_ > 0) {
                Clock::time_point now = Clock::now();
                auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::max(now - since_, before + (now - entered)))
                                  .count();
                if (waited >= limit_)
                    return winsock::WSAETIMEDOUT;
                if (limit_ - waited < slice)
                    slice = static_cast<int>(limit_ - waited);
            }
            int n = syssock::WaitReady(fd_, direction, slice);
            if (n > 0)
                return 0;
            if (n < 0 && errno != EINTR)
                return fromErrno(errno);
            runHook();
            if (descriptorOf(s_) != fd_ || cancelled)
                return winsock::WSAEINTR;
        }
    }

    winsock::SOCKET s_;
    int fd_;
    long long limit_;
    Clock::time_point since_;
    Clock::duration waited_{};
};

// Checks an IPv4 address handed in by the caller; 0 or the WSA error code.
int toEndpoint(const winsock::sockaddr* name, int namelen, syssock::Endpoint* out) {
    if (!name || namelen < kSockaddrInSize)
        return winsock::WSAEFAULT;
    winsock::sockaddr_in in;
    std::memcpy(&in, name, sizeof in);
    if (in.sin_family != winsock::AF_INET)
        return winsock::WSAEAFNOSUPPORT;
    out->address = in.sin_addr.s_addr;
    out->port = in.sin_port;
    return 0;
}

// Hands an address back to the caller; 0 or the WSA error code.
int fromEndpoint(const syssock::Endpoint& at, winsock::sockaddr* name, int* namelen) {
    if (!name || !namelen || *namelen < kSockaddrInSize)
        return winsock::WSAEFAULT;
    winsock::sockaddr_in out{};
    out.sin_family = winsock::AF_INET;
    out.sin_port = at.port;
    out.sin_addr.s_addr = at.address;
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

int fromLookup(syssock::Lookup result) {
    switch (result) {
    case syssock::Lookup::NotFound:
        return winsock::WSAHOST_NOT_FOUND;
    case syssock::Lookup::TryAgain:
        return winsock::WSATRY_AGAIN;
    case syssock::Lookup::NoData:
        return winsock::WSANO_DATA;
    case syssock::Lookup::NoMemory:
        return winsock::WSAENOBUFS;
    case syssock::Lookup::SystemError:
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

int winsock::WSACancelBlockingCall() {
    if (blockingDepth == 0)
        return fail(WSAEINVAL);
    cancelled = true;
    return 0;
}

BOOL winsock::WSAIsBlocking() {
    return blockingDepth > 0 ? TRUE : FALSE;
}

winsock::SOCKET winsock::socket(int af, int type, int protocol) {
    if (af != AF_INET)
        return failSocket(WSAEAFNOSUPPORT);
    if (type != SOCK_STREAM)
        return failSocket(WSAESOCKTNOSUPPORT);
    if (protocol != 0 && protocol != IPPROTO_TCP)
        return failSocket(WSAEPROTONOSUPPORT);
    int fd = syssock::OpenStream();
    if (fd < 0)
        return failSocket(fromErrno(errno));
    SOCKET s = takeNumber(fd);
    if (s == INVALID_SOCKET) {
        syssock::Close(fd);
        return failSocket(WSAEMFILE);
    }
    return s;
}

int winsock::connect(SOCKET s, const sockaddr* name, int namelen) {
    int fd = descriptorOf(s);
    if (fd < 0)
        return fail(WSAENOTSOCK);
    syssock::Endpoint to;
    if (int code = toEndpoint(name, namelen, &to))
        return fail(code);
    if (syssock::Connect(fd, to) == 0)
        return 0;
    // An interrupted connect goes on in the background, like one in progress.
    if (errno != EINPROGRESS && errno != EINTR)
        return failErrno();
    BlockingCall call;
    Waiter waiter(s, fd);
    if (int code = waiter.wait(syssock::Direction::Write))
        return fail(code);
    int error = 0;
    if (syssock::PendingError(fd, &error) < 0)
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
    BlockingCall call;
    Waiter waiter(s, fd);
    int done = 0;
    while (done < len) {
        if (hookIfDue())
            return fail(WSAEINTR);
        if (descriptorOf(s) != fd)
            return fail(WSAEINTR);
        long n = syssock::Send(fd, buf + done, static_cast<size_t>(len - done), flags);
        if (n > 0) {
            done += static_cast<int>(n);
            waiter.progress();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return failErrno();
        if (int code = waiter.wait(syssock::Direction::Write))
            return fail(code);
    }
    progressOf(s) = Progress{};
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
    BlockingCall call;
    Waiter waiter(s, fd);
    for (;;) {
        if (hookIfDue() || descriptorOf(s) != fd)
            return fail(WSAEINTR);
        long n = syssock::Receive(fd, buf, static_cast<size_t>(len), flags);
        if (n >= 0) {
            received(s, n, waiter.waited());
            return static_cast<int>(n);
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return failErrno();
        if (int code = waiter.wait(syssock::Direction::Read))
            return fail(code);
    }
}

int winsock::closesocket(SOCKET s) {
    int fd = descriptorOf(s);
    if (fd < 0)
        return fail(WSAENOTSOCK);
    table.fds[s - 1] = -1;
    syssock::Close(fd);
    return 0;
}

int winsock::bind(SOCKET s, const sockaddr* name, int namelen) {
    int fd = descriptorOf(s);
    if (fd < 0)
        return fail(WSAENOTSOCK);
    syssock::Endpoint at;
    if (int code = toEndpoint(name, namelen, &at))
        return fail(code);
    if (syssock::Bind(fd, at) < 0)
        return failErrno();
    return 0;
}

int winsock::listen(SOCKET s, int backlog) {
    int fd = descriptorOf(s);
    if (fd < 0)
        return fail(WSAENOTSOCK);
    if (syssock::Listen(fd, backlog) < 0)
        return failErrno();
    return 0;
}

winsock::SOCKET winsock::accept(SOCKET s, sockaddr* addr, int* addrlen) {
    int fd = descriptorOf(s);
    if (fd < 0)
        return failSocket(WSAENOTSOCK);
    if (addr && (!addrlen || *addrlen < kSockaddrInSize))
        return failSocket(WSAEFAULT);
    BlockingCall call;
    Waiter waiter(s, fd);
    for (;;) {
        syssock::Endpoint from;
        int peer = syssock::Accept(fd, &from);
        if (peer >= 0) {
            SOCKET number = takeNumber(peer);
            if (number == INVALID_SOCKET) {
                syssock::Close(peer);
                return failSocket(WSAEMFILE);
            }
            if (addr)
                fromEndpoint(from, addr, addrlen);
            return number;
        }
        // A connection that went away before it was taken is skipped.
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return failSocket(fromErrno(errno));
        if (int code = waiter.wait(syssock::Direction::Read))
            return failSocket(code);
    }
}

int winsock::getsockname(SOCKET s, sockaddr* name, int* namelen) {
    int fd = descriptorOf(s);
    if (fd < 0)
        return fail(WSAENOTSOCK);
    syssock::Endpoint at;
    if (syssock::LocalEndpoint(fd, &at) < 0)
        return failErrno();
    if (int code = fromEndpoint(at, name, namelen))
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
    if (*name && std::strspn(name, "0123456789.") == std::strlen(name) &&
        !syssock::IsDottedQuad(name)) {
        lastError = WSAHOST_NOT_FOUND;
        return nullptr;
    }
    syssock::Lookup result = syssock::LookUpHost(name, &host.name, &host.addresses);
    if (result != syssock::Lookup::Found) {
        lastError = fromLookup(result);
        return nullptr;
    }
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
    if (!name || namelen <= 0)
        return fail(WSAEFAULT);
    std::string local;
    if (syssock::HostName(&local) < 0)
        return failErrno();
    size_t length = local.size();
    if (length + 1 > static_cast<size_t>(namelen))
        return fail(WSAEFAULT);
    std::memcpy(name, local.c_str(), length + 1);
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

void RunBlockingHookWhenDue() {
    hookIfDue();
}

std::function<void()> SetBlockingHook(std::function<void()> hook) {
    return std::exchange(blockingHook, std::move(hook));
}

void SetSocketTimeout(int milliseconds) {
    timeoutMs = milliseconds < 0 ? 0 : milliseconds;
}

int SocketDescriptor(winsock::SOCKET s) {
    return descriptorOf(s);
}

// On failure the descriptor stays the caller's.
winsock::SOCKET AdoptSocket(int fd) {
    if (fd < 0) {
        lastError = winsock::WSAENOTSOCK;
        return winsock::INVALID_SOCKET;
    }
    if (syssock::MakeNonBlockingCloseOnExec(fd) < 0) {
        lastError = fromErrno(errno);
        return winsock::INVALID_SOCKET;
    }
    winsock::SOCKET s = takeNumber(fd);
    if (s == winsock::INVALID_SOCKET)
        lastError = winsock::WSAEMFILE;
    return s;
}

} // namespace platform
