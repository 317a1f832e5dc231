/*
 * Builds the request lines of the group annotation protocol and takes replies apart. Every field
 * passes through EscapeGroupField before it enters an address, and pathOf then reduces that
 * address to the part a request carries. The two ve_ calls that talk to the server look it up anew
 * each time and leave the connection to GroupAnnotationExchange; ve_grok_grpan_pieces works on
 * reply text alone.
 */
#include "app/grpan.h"

#include <cstring>
#include <vector>

#include "app/grpanww.h"
#include "app/panformat.h"
#include "library/htparse.h"
#include "library/winutils.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/decimal.h"

namespace {

// The path of a grpan: address, as the requests carry it.
std::string pathOf(const std::string& address) {
    char* path = HTParse(address.c_str(), "", WANT_PATH | WANT_PUNCTUATION);
    // Copied before the buffer from HTParse is released; a null result becomes an empty path.
    std::string out = path ? path : "";
    WinFree(path);
    return out;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // What follows the last line end counts as a line too, so "a\nb\n" gives three lines and an
    // empty text gives one. Index 0 therefore exists for any input.
    lines.push_back(text.substr(start));
    return lines;
}

} // namespace

std::string EscapeGroupField(const std::string& field) {
    std::string out;
    for (unsigned char c : field) {
        // These two stay readable behind a backslash, while a blank turns into an escape: a "b"
        // becomes a%20\"b\". Since '%' is escaped as well, an address that already holds %20 is
        // carried as %2520.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c <= 0x20 || c >= 0x7F || c == '%') {
            HTAppendEscaped(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string GroupGetRequest(const std::string& server, const std::string& url) {
    return "ANN_GET " + pathOf("grpan://" + EscapeGroupField(server) + "/url=\"" +
                               EscapeGroupField(url) + "\";=");
}

std::string GroupSetRequest(const std::string& server, const std::string& url,
                            const std::string& title, const std::string& user,
                            const std::string& date, int length) {
    return "ANN_SET " +
           pathOf("grpan://" + EscapeGroupField(server) + "/url=\"" + EscapeGroupField(url) +
                  "\";title=\"" + EscapeGroupField(title) + "\";user=\"" + EscapeGroupField(user) +
                  "\";date=" + EscapeGroupField(date) + ";length=" + std::to_string(length) + ";=");
}

int ve_fetch_grpan_links(const char* url, std::string& reply) {
    std::string server = GroupAnnotationServer();
    return GroupAnnotationExchange(server, GroupGetRequest(server, url ? url : ""), "", reply);
}

int ve_new_grpan(const char* url, const char* title, const char* user, const char* text,
                 std::string& reply) {
    std::string server = GroupAnnotationServer();
    // The length in the request is the byte count of this same string, so the two must not be
    // changed apart from each other.
    std::string body = text ? text : "";
    return GroupAnnotationExchange(server,
                                   GroupSetRequest(server, url ? url : "", title ? title : "",
                                                   user ? user : "", platform::LocalTimeText(),
                                                   static_cast<int>(body.size())),
                                   body, reply);
}

bool ve_grok_grpan_pieces(const std::string& reply, const std::string& address,
                          GroupPieces& pieces) {
    std::vector<std::string> lines = linesOf(reply);
    if (lines.size() < 7 ||
        lines[0].compare(0, std::strlen(kGroupAnnotationMarker), kGroupAnnotationMarker) != 0)
        return false;
    // The offsets 7 and 9 used below must not lie past the end of their lines. Until these tests
    // have passed, pieces is left unchanged.
    if (lines[1].size() < 7 || lines[3].size() < 9)
        return false;
    pieces.title = UnescapePanHtml(extract_meat(lines[1], 7));
    pieces.author = UnescapePanHtml(extract_meat(lines[3], 9));
    std::size_t pre = reply.find("\n<pre>\n");
    // The searched mark is 7 characters long, line ends included, so the text starts right behind
    // it. Without the mark the text is empty and the call still succeeds.
    pieces.text = pre == std::string::npos ? "" : UnescapePanHtml(reply.substr(pre + 7));
    // "%d-%d.html" on the last segment: the second number is the id.
    std::size_t slash = address.rfind('/');
    const char* p = address.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    long long first = 0, second = 0;
    const char* q = readDecimal(p, kMaxPanId + 1LL, &first);
    pieces.id = 0;
    if (q != p && *q == '-') {
        const char* r = readDecimal(q + 1, kMaxPanId + 1LL, &second);
        // The name must end right after ".html": "12-34.html" gives id 34, while "12-34.htm",
        // "12-.html" or a second number above kMaxPanId leaves 0.
        if (r != q + 1 && std::strcmp(r, ".html") == 0 && second <= kMaxPanId)
            pieces.id = static_cast<int>(second);
    }
    return true;
}
