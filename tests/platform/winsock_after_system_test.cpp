// The sockets header included after the system's socket headers: the
// system's macros stay in force, and the system's calls (with ::) and ours
// (with winsock::) work side by side in one unit. winsock_before_system_test
// includes the two the other way round.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/winsock/winsock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#if !defined(AF_INET) || !defined(PF_INET) || !defined(INADDR_ANY)
#error "the sockets header took the system's socket macros away"
#endif

namespace {

TEST(SocketHeadersAfterTheSystems, ByteOrderCallsAgree) {
    // Ours in parentheses, where the system's function-like macro (if it is
    // one) does not expand; the system's as written.
    EXPECT_EQ(htons(0x1F90), (winsock::htons)(0x1F90));
    EXPECT_EQ(ntohs(0x901F), (winsock::ntohs)(0x901F));
    EXPECT_EQ(htonl(0x0A010203u), (winsock::htonl)(0x0A010203u));
    EXPECT_EQ(ntohl(0x0302010Au), (winsock::ntohl)(0x0302010Au));
    EXPECT_EQ(htonl(INADDR_ANY), (winsock::htonl)(INADDR_ANY));
}

TEST(SocketHeadersAfterTheSystems, OurClientTalksToTheSystemsServer) {
    int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    ::sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::socklen_t len = sizeof at;
    ASSERT_EQ(0, ::bind(server, reinterpret_cast<::sockaddr*>(&at), sizeof at));
    ASSERT_EQ(0, ::listen(server, 1));
    ASSERT_EQ(0, ::getsockname(server, reinterpret_cast<::sockaddr*>(&at), &len));

    // The system's constants are the values our calls take.
    winsock::SOCKET client = winsock::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(winsock::INVALID_SOCKET, client) << winsock::WSAGetLastError();
    winsock::sockaddr_in to{};
    to.sin_family = PF_INET;
    to.sin_port = (winsock::htons)(ntohs(at.sin_port));
    to.sin_addr.s_addr = (winsock::htonl)(0x7F000001);
    ASSERT_EQ(0, winsock::connect(client, reinterpret_cast<winsock::sockaddr*>(&to), sizeof to))
        << winsock::WSAGetLastError();
    int conn = ::accept(server, nullptr, nullptr);
    ASSERT_GE(conn, 0);

    EXPECT_EQ(4, winsock::send(client, "ping", 4, 0));
    char buf[8] = {};
    EXPECT_EQ(4, ::recv(conn, buf, 4, MSG_WAITALL));
    EXPECT_EQ("ping", std::string(buf, 4));

    EXPECT_EQ(0, winsock::closesocket(client));
    ::close(conn);
    ::close(server);
}

} // namespace
