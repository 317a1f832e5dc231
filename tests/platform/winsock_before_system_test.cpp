// The sockets header included before the system's socket headers: what it
// declares stays as it was when the system's macros come, and the system's
// calls (with ::) and ours (with winsock::) work side by side in one unit.
// winsock_after_system_test includes the two the other way round.
#include "platform/winsock/winsock.h"

namespace {

// Our constants, read while no system macro of the same name is in force.
constexpr int kOurAfInet = winsock::AF_INET;
constexpr int kOurPfInet = winsock::PF_INET;
constexpr int kOurStream = winsock::SOCK_STREAM;
constexpr int kOurTcp = winsock::IPPROTO_TCP;
constexpr winsock::u_long kOurAnyAddress = winsock::INADDR_ANY;

} // namespace

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The system's macros and ours name the same values, so a unit may hand
// either to either set of calls.
static_assert(AF_INET == kOurAfInet && PF_INET == kOurPfInet);
static_assert(SOCK_STREAM == kOurStream && IPPROTO_TCP == kOurTcp);
static_assert(INADDR_ANY == kOurAnyAddress);

TEST(SocketHeadersBeforeTheSystems, ByteOrderCallsAgree) {
    EXPECT_EQ(htons(0x1F90), (winsock::htons)(0x1F90));
    EXPECT_EQ(ntohs(0x901F), (winsock::ntohs)(0x901F));
    EXPECT_EQ(htonl(0x0A010203u), (winsock::htonl)(0x0A010203u));
    EXPECT_EQ(ntohl(0x0302010Au), (winsock::ntohl)(0x0302010Au));
}

TEST(SocketHeadersBeforeTheSystems, TheSystemsClientTalksToOurServer) {
    winsock::SOCKET server = winsock::socket(kOurAfInet, kOurStream, 0);
    ASSERT_NE(winsock::INVALID_SOCKET, server) << winsock::WSAGetLastError();
    winsock::sockaddr_in at{};
    at.sin_family = kOurAfInet;
    at.sin_addr.s_addr = (winsock::htonl)(0x7F000001);
    int len = sizeof at;
    auto* name = reinterpret_cast<winsock::sockaddr*>(&at);
    ASSERT_EQ(0, winsock::bind(server, name, sizeof at)) << winsock::WSAGetLastError();
    ASSERT_EQ(0, winsock::listen(server, 1));
    ASSERT_EQ(0, winsock::getsockname(server, name, &len));

    int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    ::sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons((winsock::ntohs)(at.sin_port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::connect(client, reinterpret_cast<::sockaddr*>(&to), sizeof to));
    winsock::SOCKET conn = winsock::accept(server, nullptr, nullptr);
    ASSERT_NE(winsock::INVALID_SOCKET, conn) << winsock::WSAGetLastError();

    ASSERT_EQ(4, ::send(client, "pong", 4, MSG_NOSIGNAL));
    char buf[8] = {};
    EXPECT_EQ(4, winsock::recv(conn, buf, sizeof buf, 0));
    EXPECT_EQ("pong", std::string(buf, 4));

    ::close(client);
    EXPECT_EQ(0, winsock::closesocket(conn));
    EXPECT_EQ(0, winsock::closesocket(server));
}

} // namespace
