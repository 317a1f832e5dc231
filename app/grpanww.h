// The group annotation client's transport: one TCP connection per request to
// the server named by "Group Annotation Server" of section "Annotations"
// (host:port); there is no built-in server.
#pragma once

#include <string>

// The configured server, or empty when none is set.
std::string GroupAnnotationServer();
// Sends `request` (a line end and an empty line are added) and then `body`,
// and reads the reply until the server closes, at most kMaxGroupReply
// bytes. 1 with the reply, 0 when there is no server, it cannot be reached,
// or the reply is longer.
inline constexpr std::size_t kMaxGroupReply = 1u << 20;
int GroupAnnotationExchange(const std::string& server, const std::string& request,
                            const std::string& body, std::string& reply);
