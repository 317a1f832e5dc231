// The group annotation client: annotations shared on a group annotation
// server. Nothing in the browser calls it (Show Group Annotations only flips
// its option bit), so a document's group annotation chain stays empty.
#pragma once

#include <string>

inline constexpr char kGroupAnnotationMarker[] = "<vosk-group-annotation-format-1>";

// A field as the requests carry it: a backslash before each double quote and
// backslash, and blanks, controls, bytes from 0x7F and '%' as %XX, so that no
// field ends its quotes or the request line.
std::string EscapeGroupField(const std::string& field);
// The request line of a fetch ("ANN_GET " and the path of the address) and of
// a new annotation ("ANN_SET " and the path), without a line end.
std::string GroupGetRequest(const std::string& server, const std::string& url);
std::string GroupSetRequest(const std::string& server, const std::string& url,
                            const std::string& title, const std::string& user,
                            const std::string& date, int length);

// The annotations of `url` from the configured server: 1 with the reply
// text, 0 when there is no server or the exchange failed.
int ve_fetch_grpan_links(const char* url, std::string& reply);
// Sends a new group annotation; 1 with the server's reply, else 0.
int ve_new_grpan(const char* url, const char* title, const char* user, const char* text,
                 std::string& reply);

struct GroupPieces {
    std::string title;
    std::string author;
    std::string text;
    int id = 0;
};
// Takes the pieces of a reply: it begins with the marker line, then lines as
// in an annotation file (title, heading, author, date, rule, "<pre>", text).
// The id is the second number of `address`'s last segment ("%d-%d.html").
// False when the marker or a line is missing.
bool ve_grok_grpan_pieces(const std::string& reply, const std::string& address,
                          GroupPieces& pieces);
