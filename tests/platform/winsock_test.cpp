/*
 * Exercises the socket layer over loopback TCP and over local socket pairs, checking data, results
 * and error codes. No test starts a thread: a listening socket's queue lets connect finish before
 * accept, and where a call has to wait, the blocking hook can play the other end by writing,
 * draining or cancelling. The hook, the timeout and the last error outlive the call that used
 * them, so ScopedHook and the Sockets fixture reset the first two, and an error code is read
 * before another socket call can replace it. Fixture tests run between WSAStartup and WSACleanup,
 * so their sockets must be closed within the test body.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/sockets.h"
#include "platform/winsock/winsock.h"
#include "servers.h"

namespace {

using Clock = std::chrono::steady_clock;

// Port 0 leaves the choice of a free port to bind, and portOf then reads it back. Port and address
// are stored in network order; 0x7F000001 is 127.0.0.1.
winsock::sockaddr_in loopback(winsock::u_short port) {
    winsock::sockaddr_in a{};
    a.sin_family = winsock::AF_INET;
    a.sin_port = winsock::htons(port);
    a.sin_addr.s_addr = winsock::htonl(0x7F000001);
    return a;
}

winsock::sockaddr* asAddr(winsock::sockaddr_in* a) {
    return reinterpret_cast<winsock::sockaddr*>(a);
}

// The port a bound socket got.
winsock::u_short portOf(winsock::SOCKET s) {
    winsock::sockaddr_in a{};
    // Goes in as the room available and comes back as the size written, so it must be set before
    // the call.
    int len = sizeof a;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns one.
    EXPECT_EQ(0, winsock::getsockname(s, asAddr(&a), &len));
    EXPECT_EQ(static_cast<int>(sizeof a), len);
    return winsock::ntohs(a.sin_port);
}

// A socket of ours and the descriptor of its peer end.
struct Pair {
    // INVALID_SOCKET and -1 mark an end that is not open; the destructor skips such an end.
    winsock::SOCKET ours = winsock::INVALID_SOCKET;
    int peer = -1;
    Pair() {
        int fds[2];
        EXPECT_TRUE(SocketPair(fds));
        // From here this descriptor is reached through its socket number and closed with
        // closesocket, while the peer stays a plain descriptor outside the layer.
        ours = platform::AdoptSocket(fds[0]);
        peer = fds[1];
    }
    // A test that closes the peer itself must set it to -1. Otherwise the number would be closed
    // twice, and by the second time it might belong to another open descriptor.
    ~Pair() {
        if (ours != winsock::INVALID_SOCKET)
            winsock::closesocket(ours);
        if (peer >= 0)
            ::close(peer);
    }
};

// Installs a blocking hook for the life of the object.
class ScopedHook {
  public:
    // The hooks here capture locals by reference. Declare the object after those locals, so that
    // it is destroyed, and the hook removed, before they go.
    explicit ScopedHook(std::function<void()> hook)
        : previous_(platform::SetBlockingHook(std::move(hook))) {}
    ~ScopedHook() { platform::SetBlockingHook(previous_); }

  private:
    // The hook that was in force before, put back on destruction, so nested objects unwind in
    // reverse order.
    std::function<void()> previous_;
};

class Sockets : public ::testing::Test {
  protected:
    void SetUp() override {
        winsock::WSADATA data;
        ASSERT_EQ(0, winsock::WSAStartup(winsock::MAKEWORD(1, 1), &data));
    }
    void TearDown() override {
        // The timeout is in milliseconds and is not tied to a socket, so a short one set by a test
        // would otherwise carry over into the next.
        platform::SetSocketTimeout(60000);
        winsock::WSACleanup();
    }
};

} // namespace

TEST(WinsockStartup, AcceptsVersionOneOneAndLater) {
    // The low byte is the major version, so the words cannot be compared as plain numbers: 2.0 is
    // 0x0002 and passes, while 0.9 is 0x0900, the larger number, and is refused.
    struct Case {
        WORD asked;
        int result;
    };
    for (Case c : {Case{winsock::MAKEWORD(1, 1), 0}, Case{winsock::MAKEWORD(2, 0), 0},
                   Case{winsock::MAKEWORD(1, 0), 10092}, Case{winsock::MAKEWORD(0, 9), 10092}}) {
        winsock::WSADATA data{};
        EXPECT_EQ(c.result, winsock::WSAStartup(c.asked, &data)) << c.asked;
        if (c.result == 0) {
            // The version granted stays 1.1 even when 2.0 was asked for.
            EXPECT_EQ(winsock::MAKEWORD(1, 1), data.wVersion);
            EXPECT_GT(data.iMaxSockets, 0);
            // Only a startup that succeeded is paired with a cleanup; a refused one leaves nothing
            // to undo.
            EXPECT_EQ(0, winsock::WSACleanup());
        }
    }
    // All successful startups above are balanced by now, so one more cleanup has nothing to end.
    // This is why the test does not use the fixture, whose own startup would still be open.
    EXPECT_EQ(winsock::SOCKET_ERROR, winsock::WSACleanup());
    EXPECT_EQ(winsock::WSANOTINITIALISED, winsock::WSAGetLastError());
}

TEST_F(Sockets, LoopbackServerAndClientTalkBothWays) {
    winsock::SOCKET server = winsock::socket(winsock::AF_INET, winsock::SOCK_STREAM, 0);
    ASSERT_NE(winsock::INVALID_SOCKET, server);
    winsock::sockaddr_in at = loopback(0);
    ASSERT_EQ(0, winsock::bind(server, asAddr(&at), sizeof at));
    ASSERT_EQ(0, winsock::listen(server, 5));
    winsock::u_short port = portOf(server);
    ASSERT_NE(0, port);

    winsock::SOCKET client =
        winsock::socket(winsock::PF_INET, winsock::SOCK_STREAM, winsock::IPPROTO_TCP);
    ASSERT_NE(winsock::INVALID_SOCKET, client);
    winsock::sockaddr_in to = loopback(port);
    // Returns before anyone calls accept, because the system completes the connection and queues
    // it on the listening socket.
    ASSERT_EQ(0, winsock::connect(client, asAddr(&to), sizeof to));

    winsock::sockaddr_in from{};
    int fromLen = sizeof from;
    winsock::SOCKET conn = winsock::accept(server, asAddr(&from), &fromLen);
    ASSERT_NE(winsock::INVALID_SOCKET, conn);
    EXPECT_EQ(winsock::htonl(0x7F000001), from.sin_addr.s_addr);
    EXPECT_EQ(winsock::AF_INET, from.sin_family);

    // recv hands over what is there, at most len bytes.
    ASSERT_EQ(11, winsock::send(client, "hello world", 11, 0));
    char buf[64] = {};
    // Takes 5 of the 11 bytes. The 6 left over must stay queued for the next recv, which returns
    // them without waiting to fill its 64 bytes.
    ASSERT_EQ(5, winsock::recv(conn, buf, 5, 0));
    EXPECT_EQ("hello", std::string(buf, 5));
    ASSERT_EQ(6, winsock::recv(conn, buf, sizeof buf, 0));
    EXPECT_EQ(" world", std::string(buf, 6));

    // A send far larger than the socket buffers completes while the hook
    // drains the other end.
    const int total = 4 << 20;
    std::vector<char> out(total);
    // The pattern repeats every 251 bytes, which does not divide the usual power-of-two block
    // sizes, so a lost or swapped block shows. After 65536 bytes, for example, it stands at 25 and
    // not at 0.
    for (int i = 0; i < total; ++i)
        out[i] = static_cast<char>(i % 251);
    std::vector<char> in;
    // The hook reads through the raw descriptor, so it does not call back into the layer while
    // send is waiting.
    int fd = platform::SocketDescriptor(client);
    int hookCalls = 0;
    {
        // The inner block removes the hook before the recv loop below. Left in place, it could
        // take the very bytes that recv is waiting for.
        ScopedHook hook([&] {
            ++hookCalls;
            char chunk[65536];
            ::ssize_t n;
            // Ends when nothing is left to read for now. This needs a descriptor that does not
            // block: the connection is still open, so a blocking read would hang inside the hook.
            while ((n = ::read(fd, chunk, sizeof chunk)) > 0)
                in.insert(in.end(), chunk, chunk + n);
        });
        ASSERT_EQ(total, winsock::send(conn, out.data(), total, 0));
    }
    // Shows that send really had to wait, so the 4194304 bytes did not simply fit into the
    // buffers.
    EXPECT_GT(hookCalls, 0);
    // send returns once the last bytes are handed to the system, not once they are read, so a
    // remainder may still be on its way.
    while (static_cast<int>(in.size()) < total) {
        int n = winsock::recv(client, buf, sizeof buf, 0);
        // Stops on a close or an error; a negative count would make the insert below run
        // backwards.
        ASSERT_GT(n, 0);
        in.insert(in.end(), buf, buf + n);
    }
    EXPECT_TRUE(in == out);

    // An orderly close reads as 0 on the other side.
    EXPECT_EQ(0, winsock::closesocket(client));
    EXPECT_EQ(0, winsock::recv(conn, buf, sizeof buf, 0));
    EXPECT_EQ(0, winsock::closesocket(conn));
    EXPECT_EQ(0, winsock::closesocket(server));
}

TEST_F(Sockets, ConnectToAClosedPortIsRefused) {
    // A bound socket that does not listen holds the port and refuses.
    winsock::SOCKET holder = winsock::socket(winsock::AF_INET, winsock::SOCK_STREAM, 0);
    winsock::sockaddr_in at = loopback(0);
    ASSERT_EQ(0, winsock::bind(holder, asAddr(&at), sizeof at));
    winsock::SOCKET s = winsock::socket(winsock::AF_INET, winsock::SOCK_STREAM, 0);
    winsock::sockaddr_in to = loopback(portOf(holder));
    EXPECT_EQ(winsock::SOCKET_ERROR, winsock::connect(s, asAddr(&to), sizeof to));
    EXPECT_EQ(winsock::WSAECONNREFUSED, winsock::WSAGetLastError());
    // A second bind of the same port fails with its own code.
    winsock::SOCKET other = winsock::socket(winsock::AF_INET, winsock::SOCK_STREAM, 0);
    // The holder is still open, so the address used for the refused connect now names a port that
    // is taken.
    EXPECT_EQ(winsock::SOCKET_ERROR, winsock::bind(other, asAddr(&to), sizeof to));
    EXPECT_EQ(winsock::WSAEADDRINUSE, winsock::WSAGetLastError());
    winsock::closesocket(other);
    winsock::closesocket(s);
    winsock::closesocket(holder);
}

TEST_F(Sockets, BlockingHookRunsWhileRecvWaits) {
    // The answer comes from inside the hook, so recv can only get it if the
    // hook runs while it waits; timeout 0 must mean no limit.
    for (int timeout : {2000, 0}) {
        platform::SetSocketTimeout(timeout);
        Pair pair;
        int calls = 0;
        ScopedHook hook([&] {
            if (++calls == 8)
                (void)::write(pair.peer, "late", 4);
        });
        char buf[16];
        auto start = Clock::now();
        ASSERT_EQ(4, winsock::recv(pair.ours, buf, sizeof buf, 0)) << timeout;
        EXPECT_EQ("late", std::string(buf, 4));
        // Exactly eight: once the eighth call has written the answer, recv returns without running
        // the hook again.
        EXPECT_EQ(8, calls);
        // Short slices: eight of them take well under a second.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    }
}

TEST_F(Sockets, DefaultHookDispatchesQtEvents) {
    int argc = 1;
    char name[] = "winsock_test";
    char* argv[] = {name, nullptr};
    // Declared after argc and argv, since Qt keeps referring to both for as long as the
    // application object lives.
    std::unique_ptr<QCoreApplication> app;
    // Qt allows one application object per process, so one that already exists is used.
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);
    // Limits the damage if events are not dispatched: recv then fails after two seconds where it
    // would otherwise wait on.
    platform::SetSocketTimeout(2000);
    Pair pair;
    int peer = pair.peer;
    // No event loop runs here, so the timer can fire only if the wait inside recv dispatches
    // events.
    QTimer::singleShot(50, [peer] { (void)::write(peer, "qt", 2); });
    char buf[8];
    ASSERT_EQ(2, winsock::recv(pair.ours, buf, sizeof buf, 0));
    EXPECT_EQ("qt", std::string(buf, 2));
}

TEST_F(Sockets, SilentPeerTimesOut) {
    platform::SetSocketTimeout(200);
    Pair pair;
    int calls = 0;
    ScopedHook hook([&] { ++calls; });
    char buf[8];
    auto start = Clock::now();
    EXPECT_EQ(winsock::SOCKET_ERROR, winsock::recv(pair.ours, buf, sizeof buf, 0));
    EXPECT_EQ(winsock::WSAETIMEDOUT, winsock::WSAGetLastError());
    auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(190));
    EXPECT_LT(waited, std::chrono::seconds(3));
    // At least four calls show that the wait is cut into slices and is not one sleep of 200 ms.
    EXPECT_GT(calls, 3);
}

// The data connection of an FTP transfer waits in accept: a server that
// never connects cannot hold it for ever, and the blocking hook runs meanwhile.
TEST_F(Sockets, AcceptWithoutAPeerTimesOutAndReportsThePeerItTakes) {
    platform::SetSocketTimeout(200);
    winsock::SOCKET server = winsock::socket(winsock::AF_INET, winsock::SOCK_STREAM, 0);
    winsock::sockaddr_in at = loopback(0);
    ASSERT_EQ(0, winsock::bind(server, asAddr(&at), sizeof at));
    ASSERT_EQ(0, winsock::listen(server, 1));
    int calls = 0;
    ScopedHook hook([&] { ++calls; });
    auto start = Clock::now();
    winsock::sockaddr_in from{};
    int fromLen = sizeof from;
    EXPECT_EQ(winsock::INVALID_SOCKET, winsock::accept(server, asAddr(&from), &fromLen));
    EXPECT_EQ(winsock::WSAETIMEDOUT, winsock::WSAGetLastError());
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_GT(calls, 3);

    // A peer that does connect is taken, with its address.
    winsock::SOCKET client = winsock::socket(winsock::AF_INET, winsock::SOCK_STREAM, 0);
    winsock::sockaddr_in to = loopback(portOf(server));
    ASSERT_EQ(0, winsock::connect(client, asAddr(&to), sizeof to));
    // fromLen is not set again, so this call also depends on the failed accept having left a
    // usable size in it.
    winsock::SOCKET conn = winsock::accept(server, asAddr(&from), &fromLen);
    ASSERT_NE(winsock::INVALID_SOCKET, conn);
    EXPECT_EQ(winsock::htonl(0x7F000001), from.sin_addr.s_addr);
    winsock::closesocket(conn);
    winsock::closesocket(client);
    winsock::closesocket(server);
}

TEST_F(Sockets, NumbersComeFromTheLayersTable) {
    winsock::SOCKET s = winsock::socket(winsock::AF_INET, winsock::SOCK_STREAM, 0);
    ASSERT_NE(winsock::INVALID_SOCKET, s);
    EXPECT_GE(s, 1u);
    int fd = platform::SocketDescriptor(s);
    ASSERT_GE(fd, 0);
    // Keeps the descriptor from being inherited by a program the process starts.
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(0, winsock::closesocket(s));
    EXPECT_EQ(-1, platform::SocketDescriptor(s));

    char buf[4];
    // The number just closed comes first: it must be refused like one never given out. No socket
    // may be opened in between, as it could receive the same number.
    for (winsock::SOCKET bad : {s, 0u, 100000u, winsock::INVALID_SOCKET}) {
        EXPECT_EQ(winsock::SOCKET_ERROR, winsock::recv(bad, buf, sizeof buf, 0)) << bad;
        EXPECT_EQ(winsock::WSAENOTSOCK, winsock::WSAGetLastError()) << bad;
        EXPECT_EQ(winsock::SOCKET_ERROR, winsock::closesocket(bad)) << bad;
        EXPECT_EQ(winsock::WSAENOTSOCK, winsock::WSAGetLastError()) << bad;
    }

    // A full table refuses with WSAEMFILE and leaks no descriptor.
    int probe = ::open("/dev/null", O_RDONLY);
    ::close(probe);
    std::vector<winsock::SOCKET> open;
    winsock::SOCKET t;
    // The limit of 1000 ends the loop if the table never fills, and the check for WSAEMFILE then
    // fails.
    while ((t = winsock::socket(winsock::AF_INET, winsock::SOCK_STREAM, 0)) !=
               winsock::INVALID_SOCKET &&
           open.size() < 1000)
        open.push_back(t);
    // Read before the sockets are closed, since those calls may change the last error.
    EXPECT_EQ(winsock::WSAEMFILE, winsock::WSAGetLastError());
    EXPECT_FALSE(open.empty());
    for (winsock::SOCKET o : open)
        winsock::closesocket(o);
    // open returns the lowest free descriptor number, so getting the same one as before shows that
    // closing the sockets freed that place again.
    int probeAfter = ::open("/dev/null", O_RDONLY);
    ::close(probeAfter);
    EXPECT_EQ(probe, probeAfter);
}

TEST_F(Sockets, NameLookup) {
    // The result belongs to the library and is not freed here. A later lookup may overwrite it, so
    // its checks come before the next call.
    winsock::hostent* h = winsock::gethostbyname("localhost");
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(winsock::AF_INET, h->h_addrtype);
    EXPECT_EQ(4, h->h_length);
    ASSERT_NE(nullptr, h->h_addr_list[0]);
    EXPECT_EQ(0, std::memcmp(h->h_addr_list[0], "\x7F\x00\x00\x01", 4));
    ASSERT_NE(nullptr, h->h_aliases);

    // An address in dotted form gives just that address: one entry, then the null that ends the
    // list.
    h = winsock::gethostbyname("10.1.2.3");
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(0, std::memcmp(h->h_addr_list[0], "\x0A\x01\x02\x03", 4));
    EXPECT_EQ(nullptr, h->h_addr_list[1]);

    // Names under .invalid are reserved never to exist. Which of the three codes comes back
    // depends on the resolver, which may also be out of reach.
    EXPECT_EQ(nullptr, winsock::gethostbyname("no-such-host.invalid"));
    int code = winsock::WSAGetLastError();
    EXPECT_TRUE(code == winsock::WSAHOST_NOT_FOUND || code == winsock::WSANO_DATA ||
                code == winsock::WSATRY_AGAIN)
        << code;

    char name[65] = {};
    EXPECT_EQ(0, winsock::gethostname(name, sizeof name));
    EXPECT_GT(std::strlen(name), 0u);
    // One byte holds the terminator but no character of the name, which was just seen not to be
    // empty.
    char tiny[1];
    EXPECT_EQ(winsock::SOCKET_ERROR, winsock::gethostname(tiny, sizeof tiny));
    EXPECT_EQ(winsock::WSAEFAULT, winsock::WSAGetLastError());
}

TEST(WinsockByteOrder, NetworkOrderIsBigEndian) {
    winsock::u_short port = winsock::htons(0x1F90);
    // 0x1F90 must lie in memory as 1F 90, high byte first, whatever the byte order of the machine.
    EXPECT_EQ(0x90, reinterpret_cast<unsigned char*>(&port)[1]);
    EXPECT_EQ(0x1F, reinterpret_cast<unsigned char*>(&port)[0]);
    EXPECT_EQ(0x1F90, winsock::ntohs(port));
    winsock::u_long addr = winsock::htonl(0x0A010203);
    EXPECT_EQ(0, std::memcmp(&addr, "\x0A\x01\x02\x03", 4));
    EXPECT_EQ(0x0A010203u, winsock::ntohl(addr));
}

TEST_F(Sockets, SendToAPeerThatClosedFailsWithoutASignal) {
    {
        Pair pair;
        ::close(pair.peer);
        pair.peer = -1;
        // By default, writing to a closed stream raises SIGPIPE, which ends the process, so
        // getting as far as the next check is part of the test.
        EXPECT_EQ(winsock::SOCKET_ERROR, winsock::send(pair.ours, "x", 1, 0));
        EXPECT_EQ(winsock::WSAECONNRESET, winsock::WSAGetLastError());
    }

    winsock::SOCKET server = winsock::socket(winsock::AF_INET, winsock::SOCK_STREAM, 0);
    winsock::sockaddr_in at = loopback(0);
    ASSERT_EQ(0, winsock::bind(server, asAddr(&at), sizeof at));
    ASSERT_EQ(0, winsock::listen(server, 1));
    winsock::SOCKET client = winsock::socket(winsock::AF_INET, winsock::SOCK_STREAM, 0);
    winsock::sockaddr_in to = loopback(portOf(server));
    ASSERT_EQ(0, winsock::connect(client, asAddr(&to), sizeof to));
    winsock::SOCKET conn = winsock::accept(server, nullptr, nullptr);
    ASSERT_NE(winsock::INVALID_SOCKET, conn);
    winsock::closesocket(conn);
    int result = 0;
    // Over TCP the first sends can still succeed, because the client learns of the close only when
    // the other side answers with a reset. Up to 50 tries, 10 ms apart, give it about half a
    // second.
    for (int i = 0; i < 50 && result != winsock::SOCKET_ERROR; ++i) {
        result = winsock::send(client, "data", 4, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(winsock::SOCKET_ERROR, result);
    int code = winsock::WSAGetLastError();
    EXPECT_TRUE(code == winsock::WSAECONNRESET || code == winsock::WSAECONNABORTED) << code;
    winsock::closesocket(client);
    winsock::closesocket(server);
}

// The old library's cancel: called from inside the hook, it ends the call
// that blocks, which fails with WSAEINTR; without a blocking call it refuses.
TEST_F(Sockets, CancelBlockingCallEndsTheCallThatWaits) {
    EXPECT_FALSE(winsock::WSAIsBlocking());
    EXPECT_EQ(winsock::SOCKET_ERROR, winsock::WSACancelBlockingCall());
    EXPECT_EQ(winsock::WSAEINVAL, winsock::WSAGetLastError());

    Pair pair;
    int calls = 0;
    bool blocking = false;
    ScopedHook hook([&] {
        blocking = winsock::WSAIsBlocking() != FALSE;
        // Cancels on the third call. The count is checked to be still 3 afterwards, so the hook
        // does not run again once the call is cancelled.
        if (++calls == 3) {
            EXPECT_EQ(0, winsock::WSACancelBlockingCall());
        }
    });
    char buf[8];
    auto start = Clock::now();
    EXPECT_EQ(winsock::SOCKET_ERROR, winsock::recv(pair.ours, buf, sizeof buf, 0));
    EXPECT_EQ(winsock::WSAEINTR, winsock::WSAGetLastError());
    EXPECT_EQ(3, calls);
    EXPECT_TRUE(blocking);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    EXPECT_FALSE(winsock::WSAIsBlocking());

    // The cancel was for that call only: the next one reads.
    ASSERT_EQ(2, ::write(pair.peer, "ok", 2));
    // The hook is still installed, but its count is past 3, so it cannot cancel a second time.
    EXPECT_EQ(2, winsock::recv(pair.ours, buf, sizeof buf, 0));
}

// Data that is always there at once still lets the hook run every 50 ms, and
// a cancel made then ends the read.
TEST_F(Sockets, TheHookRunsWhileEveryReadSucceedsAtOnce) {
    Pair pair;
    // Eight blocks make 2048 bytes. The four reads take 1024, so the fifth still has data waiting
    // and its failure can only come from the cancel.
    std::string block(256, 'x');
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(256, ::write(pair.peer, block.data(), block.size()));
    int calls = 0;
    bool cancel = false;
    ScopedHook hook([&] {
        ++calls;
        if (cancel)
            winsock::WSACancelBlockingCall();
    });
    char buf[256];
    // Each read finds its data waiting, and each comes 60 ms after the last.
    int reads = 0;
    for (; reads < 4; ++reads) {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        ASSERT_EQ(256, winsock::recv(pair.ours, buf, sizeof buf, 0));
    }
    // 60 ms between reads is longer than the hook's 50 ms, so each read is due at least one call.
    EXPECT_GE(calls, reads);
    cancel = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(winsock::SOCKET_ERROR, winsock::recv(pair.ours, buf, sizeof buf, 0));
    EXPECT_EQ(winsock::WSAEINTR, winsock::WSAGetLastError());
}

// The no-progress period covers a socket that trickles: less than 1 KB in
// the period fails the read, while 1 KB at a time goes on for longer.
TEST_F(Sockets, ATrickleTimesOutButSteadyDataDoesNot) {
    platform::SetSocketTimeout(400);
    struct Case {
        int bytes; // written per step
        bool timesOut;
    };
    // Five writes of 80 ms fit into one period of 400 ms: 40 bytes in the first case, below 1 KB,
    // and 5120 in the second.
    for (Case c : {Case{8, true}, Case{1024, false}}) {
        Pair pair;
        // A reference, so that setting it to -1 in the hook also tells the destructor that the
        // peer is closed.
        int& peer = pair.peer;
        std::string chunk(static_cast<std::size_t>(c.bytes), 'y');
        // The writes come from the hook, one every 80 ms, for 1.6 s.
        auto begin = Clock::now();
        auto next = begin;
        bool done = false;
        ScopedHook hook([&] {
            if (done || Clock::now() < next)
                return;
            if (Clock::now() - begin > std::chrono::milliseconds(1600)) {
                done = true;
                ::close(peer);
                peer = -1;
                return;
            }
            // Counts on from the planned time and not from now, so a late hook call does not slow
            // the average rate.
            next += std::chrono::milliseconds(80);
            (void)::write(peer, chunk.data(), chunk.size());
        });
        char buf[4096];
        int n;
        // Each recv of the trickle succeeds within about 80 ms, so a limit on single calls would
        // never trigger. The progress has to be counted across calls.
        while ((n = winsock::recv(pair.ours, buf, sizeof buf, 0)) > 0) {
        }
        auto took = Clock::now() - begin;
        if (c.timesOut) {
            EXPECT_EQ(winsock::SOCKET_ERROR, n);
            EXPECT_EQ(winsock::WSAETIMEDOUT, winsock::WSAGetLastError());
            EXPECT_LT(took, std::chrono::milliseconds(1500)) << "it ended before the peer did";
        } else {
            EXPECT_EQ(0, n) << "the peer's end, reached after four periods";
        }
    }

    // Time nobody reads does not count: a control connection that sat idle
    // through a long transfer still waits its full period for the reply.
    Pair pair;
    char buf[16];
    ASSERT_EQ(4, ::write(pair.peer, "150 ", 4));
    ASSERT_EQ(4, winsock::recv(pair.ours, buf, sizeof buf, 0));
    // Longer than the 400 ms period. If the idle time counted, the next recv would time out before
    // the reply is written.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    // A copy this time: -1 only records that the reply was sent, and the pair still closes the
    // descriptor.
    int peer = pair.peer;
    auto asked = Clock::now();
    ScopedHook hook([&] {
        // Holds the reply back for 100 ms, so that recv has to wait for it.
        if (Clock::now() - asked > std::chrono::milliseconds(100) && peer >= 0) {
            (void)::write(peer, "226 ", 4);
            peer = -1;
        }
    });
    EXPECT_EQ(4, winsock::recv(pair.ours, buf, sizeof buf, 0));
}
