/*
 * Fetches Gopher addresses and turns menus into pages of links. HTLoadGopher resolves the host,
 * lets requestOf split the path into an item type and a command line, sends the command with
 * sendCommand and gives the reply to receive, which parses a menu here or passes the socket to
 * HTParseSocket under a content type. Menu bytes run through parse_menu, menuLine and splitItem
 * into calls on the page stream. The socket, the page stream and its class are file-level state,
 * so only one request can be under way at a time. HTGopherCommand and HTGopherWriteMenu run the
 * request half and the menu half without a connection.
 */
#include "library/htgopher.h"

#include <functional>
#include <string>

#include "library/htaccess.h"
#include "library/htformat.h"
#include "library/html.h"
#include "library/htmldtd.h"
#include "library/htparse.h"
#include "library/httcp.h"
#include "library/htupcall.h"
#include "library/testing.h"
#include "library/winutils.h"
#include "platform/user/cursor.h"
#include "platform/winsock/winsock.h"

using namespace winsock;

namespace {

constexpr u_short GOPHER_PORT = 70;
// A menu line keeps this many characters; the rest of it is dropped.
constexpr std::size_t MENU_LINE_KEEP = 1023;

// Item types: the first character of a menu line, and the first one after the slash in the path of
// an address. A type that has no case in contentTypeOf is loaded as plain text.
constexpr char GOPHER_MENU = '1';
constexpr char GOPHER_INDEX = '7';
constexpr char GOPHER_TEXT = '0';
constexpr char GOPHER_HTML = 'h';
constexpr char GOPHER_IMAGE = 'I';
constexpr char GOPHER_GIF = 'g';
constexpr char GOPHER_SOUND = 's';
constexpr char GOPHER_TELNET = '8';
constexpr char GOPHER_WWW = 'w';
constexpr char GOPHER_INFO = 'i';

// The request under way.
int s = -1; // stored socket number
// Set by startPage or HTGopherWriteMenu and cleared by endPage. The page helpers call through it
// and targetClass without a null test, so they may run only between those points.
HTStructured* target = nullptr;
HTStructuredClass targetClass;

// The bytes that stand unescaped in a generated Gopher address.
int acceptable[256];
// escapedSelector reads the table, so the entry points fill it on first use; with an unfilled
// table every byte would be escaped.
bool acceptable_inited = false;
const char hex[] = "0123456789abcdef";

void progress(const char* text, bool busy) {
    HTGetUpcalls().showProgress(text);
    SetCursor(LoadCursor(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

void init_acceptable() {
    for (int& a : acceptable)
        a = 0;
    // '?' and '%' are not in the set, so a selector holding them survives the round trip: "a?b" is
    // written "a%3fb", and requestOf does not take its '?' for the start of search words.
    for (const char* p = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789./-_$"; *p;
         ++p)
        acceptable[static_cast<unsigned char>(*p)] = 1;
    acceptable_inited = true;
}

// 0 to 15 for a hexadecimal digit of either case, 0 for any other byte.
int from_hex(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

// The selector with its %xx escapes decoded; a '%' without two characters
// after it ends the text.
std::string de_escape(const std::string& selector) {
    std::string command;
    for (std::size_t i = 0; i < selector.size(); ++i) {
        if (selector[i] != '%') {
            command += selector[i];
            continue;
        }
        // With "a%20b" the digits are at hand and a blank is added; with "a%2" the second digit
        // would lie past the end, so the result is "a".
        if (i + 2 >= selector.size())
            break;
        command += static_cast<char>(from_hex(selector[i + 1]) * 16 + from_hex(selector[i + 2]));
        i += 2;
    }
    return command;
}

// A byte that would end or split the command line.
bool isCrLfOrNul(char c) {
    return c == '\r' || c == '\n' || c == '\0';
}

// Goes through the whole std::string rather than its C string, so a NUL decoded from "%00" is
// found wherever it stands.
bool holdsCrLfOrNul(const std::string& text) {
    for (char c : text)
        if (isCrLfOrNul(c))
            return true;
    return false;
}

// The bytes are taken as unsigned because each one indexes a table of 256 entries and is split
// into two hexadecimal digits: 0xE9 becomes "%e9".
std::string escapedSelector(const std::string& selector) {
    std::string out;
    for (unsigned char c : selector) {
        if (acceptable[c]) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// HTParse hands back a block that is released here; a null result becomes an empty string, so
// callers need no test of their own.
std::string parsed(const char* address, int wanted) {
    char* part = HTParse(address, "", wanted);
    std::string text = part ? part : "";
    WinFree(part);
    return text;
}

// Starts an element without attributes: every present flag stays zero, so the null values beside
// them carry nothing.
void startElement(int element) {
    int present[HTML_A_ATTRIBUTES] = {};
    const char* value[HTML_A_ATTRIBUTES] = {};
    targetClass.start_element(target, element, present, value);
}

void text(const std::string& t) {
    targetClass.put_string(target, t.c_str());
}

// One link: HREF (when there is an address) and TITLE, its text, its end.
void write_anchor(const std::string& linkText, const std::string* addr) {
    int present[HTML_A_ATTRIBUTES] = {};
    const char* value[HTML_A_ATTRIBUTES] = {};
    // Without an address the link has a title and a text but no HREF. The value pointers are
    // borrowed from the caller's strings, which must live until start_element returns.
    if (addr) {
        present[HTML_A_HREF] = 1;
        value[HTML_A_HREF] = addr->c_str();
    }
    present[HTML_A_TITLE] = 1;
    value[HTML_A_TITLE] = linkText.c_str();
    targetClass.start_element(target, HTML_A, present, value);
    text(linkText);
    targetClass.end_element(target, HTML_A);
}

// Ends the document before freeing the stream, then clears `target`, since the pointer is dead
// from here on.
void endPage() {
    targetClass.end_document(target);
    targetClass.free(target);
    target = nullptr;
}

// Builds the prompt page and ends it. The address serves as the heading and also as the title,
// unless the anchor already has one.
void display_index(const char* arg, HTParentAnchor* anAnchor) {
    startElement(HTML_H1);
    text(arg);
    targetClass.end_element(target, HTML_H1);
    text("\nPlease enter words to search for.\n");
    if (!HTAnchor_title(anAnchor))
        HTAnchor_setTitle(anAnchor, arg);
    endPage();
}

// The fields of a menu line after its type, split at TABs.
struct MenuItem {
    char type = 0;
    std::string name;
    std::string selector;
    std::string host; // host, or host:port
    bool hasSelector = false;
    bool hasPort = false;
};

// Needs a line of at least one character. Splitting stops at the fourth TAB, so further fields are
// dropped. "1Docs", "/d", "h", "7070" joined by TABs give type '1', name "Docs", selector "/d" and
// host "h:7070".
MenuItem splitItem(const std::string& line) {
    MenuItem item;
    item.type = line[0];
    std::string fields[4];
    int count = 0;
    for (std::size_t i = 1; i < line.size() && count < 4; ++i) {
        if (line[i] == '\t')
            ++count;
        else if (count < 4)
            fields[count] += line[i];
    }
    item.name = fields[0];
    item.selector = fields[1];
    item.hasSelector = count >= 1;
    item.host = fields[2];
    // Three TABs mean that the port field was reached; menuLine takes this as the sign of a
    // complete item. A port of "0" adds nothing to the host.
    item.hasPort = count >= 3;
    if (item.hasPort && fields[3] != "0")
        item.host += ":" + fields[3];
    return item;
}

// A telnet item uses the selector as the user part of its address. Other items get an address
// without a scheme, which the page's own address has to supply: type '1', host "h:7070" and
// selector "/a b" give "//h:7070/1/a%20b".
std::string itemAddress(const MenuItem& item) {
    if (item.type == GOPHER_TELNET)
        return item.selector.empty() ? "telnet://" + item.host + "/"
                                     : "telnet://" + item.selector + "@" + item.host + "/";
    return "//" + item.host + "/" + item.type + escapedSelector(item.selector);
}

// Shows the line up to its first TAB, type character included, or all of it when there is no TAB,
// so its text is still on the page.
void badItem(const std::string& line) {
    Trace("HTGopher: Bad menu item.\r\n");
    text(line.substr(0, line.find('\t')));
}

// One menu line; false when it ends the menu.
bool menuLine(const std::string& line) {
    // Only a line that is exactly "." ends the menu; one that merely begins with a dot is treated
    // as an item.
    if (line.size() == 1 && line[0] == '.')
        return false;
    // An empty line or a lone type character has no name to show. It is handled before the list
    // element is started and does not stop the menu.
    if (line.size() < 2) {
        badItem(line);
        return true;
    }
    startElement(HTML_LI);
    MenuItem item = splitItem(line);
    if (item.type == GOPHER_WWW) {
        // For this type the selector is itself the whole address, so it is used as it stands,
        // neither escaped nor joined to the host.
        write_anchor(item.name, item.hasSelector ? &item.selector : nullptr);
    } else if (item.type == GOPHER_INFO) {
        // An information line names nothing to fetch: its text stands alone.
        text(item.name);
    } else if (item.hasPort) {
        std::string address = itemAddress(item);
        text("        ");
        write_anchor(item.name, &address);
    } else {
        badItem(line);
    }
    return true;
}

// The menu from `next` (a byte, or HT_END_OF_INPUT) as a page of links.
void parse_menu(HTParentAnchor* anAnchor, const std::function<int()>& next) {
    progress("Parsing Gopher menu...", true);
    if (const char* title = HTAnchor_title(anAnchor)) {
        startElement(HTML_H1);
        text(title);
        targetClass.end_element(target, HTML_H1);
    } else {
        text("Select one of:\n\n");
    }
    startElement(HTML_UL);
    std::string line;
    bool more = true;
    while (more) {
        int c = next();
        if (c == HT_END_OF_INPUT) {
            // The last line counts even without its newline.
            if (!line.empty())
                menuLine(line);
            break;
        }
        // A carriage return is dropped wherever it stands, so lines ending in CR LF and in LF
        // alone read the same.
        if (c == '\r')
            continue;
        if (c == '\n') {
            // Once the lone "." has been seen the loop ends, and bytes after it are not read.
            more = menuLine(line);
            line.clear();
        } else if (line.size() < MENU_LINE_KEEP) {
            line += static_cast<char>(c);
        }
    }
    targetClass.end_element(target, HTML_UL);
    endPage();
}

// The page stream for a menu or a prompt page; false when the output asked
// for has no page (an inline image).
bool startPage(HTParentAnchor* anAnchor, HTFormat format_out, HTStream* sink) {
    target = HTML_new(anAnchor, format_out, sink);
    if (!target) {
        Trace("HTGopher: No page for %ls\r\n", HTAtom_name(format_out));
        return false;
    }
    targetClass = *target->isa;
    return true;
}

// What an address asks the server for.
struct Request {
    char type = GOPHER_MENU;
    std::string command; // with its CR LF
    bool prompt = false; // a search page without words: nothing to send
};

// Splits the path of an address into type and command. "/7/find?red+car" gives type '7' and the
// command "/find", TAB, "red car", CR LF; the path "/" gives a menu request with an empty
// selector.
int requestOf(const char* arg, Request& r) {
    std::string path = parsed(arg, WANT_PATH | WANT_PUNCTUATION);
    std::string selector = path.size() > 1 ? path.substr(1) : "";
    if (path.size() > 1 && path[0] == '/') {
        r.type = path[1];
        selector = path.substr(2);
    }
    if (r.type == GOPHER_INDEX) {
        std::size_t question = selector.find('?');
        // No '?' or nothing behind it means that no words were given yet, so the caller shows the
        // prompt page and `command` stays empty.
        if (question == std::string::npos || question + 1 == selector.size()) {
            r.prompt = true;
            return 0;
        }
        std::string words = selector.substr(question + 1);
        for (char& c : words)
            if (c == '+')
                c = ' ';
        r.command = de_escape(selector.substr(0, question)) + "\t" + words;
    } else {
        r.command = de_escape(selector);
    }
    // Tested after decoding, since "%0d%0a" turns into a line end only then, and before the
    // command's own CR LF is added, which would fail the test.
    if (holdsCrLfOrNul(r.command)) {
        Trace("HTGopher: Refused a selector holding a line end or a NUL.\r\n");
        return HT_GOPHER_BAD_SELECTOR;
    }
    r.command += "\r\n";
    return 0;
}

// `s` holds the socket number plus HT_SOCKET_OFFSET, so the offset is taken off again. Setting -1
// makes a second call harmless.
void closeSocket() {
    if (s > HT_SOCKET_OFFSET)
        closesocket(static_cast<SOCKET>(s - HT_SOCKET_OFFSET));
    s = -1;
}

void traceNoConnection(const char* arg) {
    if (WWW_TraceFlag)
        TraceOutput("HTTPAccess: Unable to connect to remote host for `%ls'.\r\n",
                    HTTraceAddress(arg).c_str());
}

// Connects to the server and sends the command; 0 or a negative status.
int sendCommand(sockaddr_in& server, const char* arg, const std::string& command) {
    SOCKET sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    progress("Connecting to Gopher server...", true);
    if (sock == INVALID_SOCKET) {
        traceNoConnection(arg);
        return HTInetStatus("connect");
    }
    s = static_cast<int>(sock) + HT_SOCKET_OFFSET;
    if (connect(sock, reinterpret_cast<sockaddr*>(&server), sizeof server) < 0) {
        // The status is taken before tracing and closing, as either could change the last socket
        // error. On failure the socket is closed here; on success it stays open for receive, and
        // HTLoadGopher closes it.
        int status = HTInetStatus("connect");
        traceNoConnection(arg);
        closeSocket();
        return status;
    }
    HTInitInput(s);
    if (WWW_TraceFlag)
        TraceOutput("HTGopher: Connected, writing command `%ls' to socket %d\r\n",
                    TraceText(command.c_str()).c_str(), s);
    progress("Sending Gopher command...", true);
    if (send(sock, command.data(), static_cast<int>(command.size()), 0) < 0) {
        Trace("HTGopher: Unable to send command.\r\n");
        int status = HTInetStatus("send");
        closeSocket();
        return status;
    }
    return 0;
}

int readMenu(HTParentAnchor* anAnchor, HTFormat format_out, HTStream* sink) {
    if (!startPage(anAnchor, format_out, sink))
        return HT_GOPHER_NO_PAGE;
    parse_menu(anAnchor, [] { return HTGetChararcter(); });
    // parse_menu sees a lost connection as a plain end of input, so the error has to be asked for
    // afterwards. The page is already ended by then, but the load still returns the failure.
    int error = HTInputError();
    return error < 0 ? error : HT_DOCUMENT_LOADED;
}

const char* contentTypeOf(char type) {
    switch (type) {
    case GOPHER_IMAGE:
    case GOPHER_GIF:
        return "image/gif";
    case GOPHER_HTML:
        return "text/html";
    case GOPHER_SOUND:
        return "audio/basic";
    default:
        return "text/plain";
    }
}

// The reply into the page or the stream stack: the load's status.
int receive(char type, HTParentAnchor* anAnchor, HTFormat format_out, HTStream* sink,
            int bOverrideType, const char* szType) {
    // A type forced by the caller comes before the item type, so even a menu reply is then handled
    // as a document of that type.
    if (bOverrideType)
        return HTParseSocket(HTAtom_for(szType ? szType : ""), format_out, anAnchor, s, sink);
    if (type == GOPHER_MENU || type == GOPHER_INDEX)
        return readMenu(anAnchor, format_out, sink);
    return HTParseSocket(HTAtom_for(contentTypeOf(type)), format_out, anAnchor, s, sink);
}

int searchPrompt(const char* arg, HTParentAnchor* anAnchor, HTFormat format_out, HTStream* sink) {
    if (!startPage(anAnchor, format_out, sink))
        return HT_GOPHER_NO_PAGE;
    display_index(arg, anAnchor);
    return HT_DOCUMENT_LOADED;
}

} // namespace

int HTLoadGopher(const char* arg, HTParentAnchor* anAnchor, HTFormat format_out, HTStream* sink,
                 int bOverrideType, const char* szType) {
    if (!acceptable_inited)
        init_acceptable();
    if (!arg)
        return HT_GOPHER_NO_ADDRESS;
    if (!*arg)
        return HT_GOPHER_EMPTY_ADDRESS;

    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(GOPHER_PORT);
    // Done before the request is looked at, so even a prompt page, which sends nothing, needs a
    // host that HTParseInet accepts.
    int status = HTParseInet(&server, HTParseHost(arg).c_str());
    if (status != 0)
        return status;

    Request request;
    status = requestOf(arg, request);
    if (status < 0)
        return status;
    // The anchor is marked as an index both for the prompt and for the results of a search, before
    // either page is built.
    if (request.type == GOPHER_INDEX) {
        HTAnchor_setIndex(anAnchor);
        if (request.prompt)
            return searchPrompt(arg, anAnchor, format_out, sink);
    }

    status = sendCommand(server, arg, request.command);
    if (status < 0)
        return status;
    Trace("Gopher: gtype=%d \r\n", static_cast<int>(request.type));
    status = receive(request.type, anAnchor, format_out, sink, bOverrideType, szType);
    // receive returns with the socket still open whether it failed or not, so both outcomes pass
    // through this close.
    closeSocket();
    progress("", false);
    // A failed conversion or a lost connection is the load's failure: the
    // view keeps its page.
    return status < 0 ? status : HT_DOCUMENT_LOADED;
}

// Gives what HTLoadGopher would send, without connecting; each of the output pointers may be null.
// After HT_GOPHER_BAD_SELECTOR `command` still holds the refused text, without a closing CR LF, so
// the status must be checked first.
int HTGopherCommand(const char* address, char* type, std::string* command, bool* prompt) {
    if (!acceptable_inited)
        init_acceptable();
    Request r;
    int status = requestOf(address ? address : "", r);
    if (type)
        *type = r.type;
    if (command)
        *command = r.command;
    if (prompt)
        *prompt = r.prompt;
    return status;
}

// Writes a menu held in memory through parse_menu. `into` is ended and freed on the way, so the
// caller must not use it again. Bytes are handed over as 0 to 255, so one above 127 does not turn
// negative.
void HTGopherWriteMenu(_HTStructured* into, HTParentAnchor* anchor, const char* bytes, int n) {
    if (!acceptable_inited)
        init_acceptable();
    target = into;
    targetClass = *into->isa;
    int pos = 0;
    parse_menu(anchor, [&] {
        return pos < n ? static_cast<unsigned char>(bytes[pos++]) : HT_END_OF_INPUT;
    });
}
