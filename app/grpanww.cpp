/*
 * Carries one group annotation request over a fresh TCP connection and gathers the reply until the
 * server closes. Any failure on the way leaves the reply empty and returns 0, so callers never see
 * part of one.
 */
#include "app/grpanww.h"

#include "library/httcp.h"
#include "library/winutils.h"
#include "platform/kernel/profile.h"
#include "platform/winsock/winsock.h"

using namespace winsock;

namespace {

bool sendAll(SOCKET s, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        // send may take only part of the data, so the loop continues from the first unsent byte.
        int n = send(s, data.data() + done, static_cast<int>(data.size() - done), 0);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::string GroupAnnotationServer() {
    char server[128];
    GetPrivateProfileString("Annotations", "Group Annotation Server", "", server, sizeof server,
                            kIniFile);
    return server;
}

int GroupAnnotationExchange(const std::string& server, const std::string& request,
                            const std::string& body, std::string& reply) {
    reply.clear();
    if (server.empty())
        return 0;
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    // Set before HTParseInet, so that a port in the server text can replace it.
    sin.sin_port = htons(8001);
    if (HTParseInet(&sin, server.c_str()) != 0)
        return 0;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return 0;
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&sin), sizeof sin) == 0 &&
              sendAll(s, request + "\r\n\r\n") && sendAll(s, body);
    char chunk[4096];
    while (ok) {
        int n = recv(s, chunk, sizeof chunk, 0);
        if (n < 0)
            ok = false;
        // Zero is the server's orderly close and keeps ok true, so even an empty reply counts as
        // success.
        if (n <= 0)
            break;
        reply.append(chunk, static_cast<std::size_t>(n));
        // Exactly kMaxGroupReply bytes are still accepted; the first block that passes the limit
        // ends the loop.
        if (reply.size() > kMaxGroupReply)
            ok = false;
    }
    closesocket(s);
    if (!ok)
        reply.clear();
    Trace("Group annotations: %ls `%ls'\r\n", ok ? "reply to" : "no reply to", request.c_str());
    return ok ? 1 : 0;
}
