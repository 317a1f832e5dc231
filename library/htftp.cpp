#include "library/htftp.h"

#include <cstring>
#include <map>
#include <string>

#include "library/htaccess.h"
#include "library/htfile.h"
#include "library/htformat.h"
#include "library/html.h"
#include "library/htmldtd.h"
#include "library/htparse.h"
#include "library/httcp.h"
#include "library/htupcall.h"
#include "library/testing.h"
#include "library/winutils.h"
#include "platform/kernel/ascii.h"
#include "platform/kernel/decimal.h"
#include "platform/kernel/format.h"
#include "platform/kernel/profile.h"
#include "platform/user/cursor.h"
#include "platform/winsock/winsock.h"

using namespace winsock;

namespace {

constexpr winsock::u_short FTP_PORT = 21;
constexpr int REPLY_LINE_SIZE = 256;
// A reply of more lines than this is not a reply: the connection is dropped.
constexpr int REPLY_LINE_LIMIT = 1000;
// A listing name is cut here; the rest of its line is dropped.
constexpr std::size_t NAME_LIMIT = 4096;
constexpr int LOGIN_ASKS = 3;
// Connections to the data port from anywhere but the server are refused;
// after this many the transfer gives up.
constexpr int FOREIGN_CONNECTION_LIMIT = 8;
// Files move in blocks this large: the shared input buffer's 2048 bytes
// would take sixteen times the reads and writes.
constexpr int FILE_BLOCK_SIZE = 65536;
constexpr const char* DEFAULT_ANONYMOUS_PASSWORD = "browser@";

// %xx escapes become their bytes.
std::string unescaped(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() &&
            hexValue(static_cast<unsigned char>(s[i + 1])) >= 0 &&
            hexValue(static_cast<unsigned char>(s[i + 2])) >= 0) {
            out += static_cast<char>(hexValue(static_cast<unsigned char>(s[i + 1])) * 16 +
                                     hexValue(static_cast<unsigned char>(s[i + 2])));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// A path as a link target: bytes that would end or change an address are
// escaped, so that the link reaches the entry whatever its name.
std::string escapedPath(const std::string& path) {
    std::string out;
    for (unsigned char c : path) {
        if (c <= 0x20 || c >= 0x7F || c == '%' || c == '#' || c == '?' || c == '"') {
            HTAppendEscaped(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// What an address asks of the client, %xx escapes decoded.
struct FtpAddress {
    std::string server; // "host" or "host:port", as written
    std::string host;
    winsock::u_short port = FTP_PORT;
    std::string user; // empty: anonymous
    std::string password;
    bool hasPassword = false;
    std::string path; // "/" when the address has none
};

FtpAddress splitAddress(const char* name) {
    FtpAddress a;
    std::string hostPart = HTParseParts(name, WANT_HOST);
    std::size_t at = hostPart.rfind('@');
    if (at != std::string::npos) {
        std::string userPart = hostPart.substr(0, at);
        hostPart.erase(0, at + 1);
        std::size_t colon = userPart.find(':');
        if (colon != std::string::npos) {
            a.password = unescaped(userPart.substr(colon + 1));
            a.hasPassword = true;
            userPart.erase(colon);
        }
        a.user = unescaped(userPart);
    }
    a.server = hostPart;
    std::size_t colon = hostPart.find(':');
    a.host = unescaped(hostPart.substr(0, colon));
    if (colon != std::string::npos) {
        long long value = 0;
        readDecimal(hostPart.c_str() + colon + 1, 65536, &value);
        if (value > 0 && value <= 65535)
            a.port = static_cast<winsock::u_short>(value);
    }
    a.path = unescaped(HTParseParts(name, WANT_PATH | WANT_PUNCTUATION));
    if (a.path.empty())
        a.path = "/";
    return a;
}

// Passwords by server and user: one confirmed for one server is never sent
// to another.
std::map<std::string, std::string>& passwords() {
    static std::map<std::string, std::string> kept;
    return kept;
}

std::string credentialKey(const FtpAddress& a) {
    std::string host;
    for (char c : a.host)
        host += toAsciiLower(c);
    return host + ":" + std::to_string(a.port) + "\n" + a.user;
}

std::string anonymousPassword() {
    char value[64];
    GetPrivateProfileString("Services", "FTP_Anonymous_Password", DEFAULT_ANONYMOUS_PASSWORD, value,
                            sizeof value, kIniFile);
    std::string s = value;
    return s.empty() || holdsControlByte(s) ? DEFAULT_ANONYMOUS_PASSWORD : s;
}

SOCKET systemSocket(int stored) {
    return static_cast<SOCKET>(stored - HT_SOCKET_OFFSET);
}

int closeStored(int stored) {
    return stored > HT_SOCKET_OFFSET ? closesocket(systemSocket(stored)) : 0;
}

// A reader with its own buffer: each connection keeps what it has received,
// so a reply that arrived with another is never lost.
class ByteReader {
  public:
    virtual ~ByteReader() = default;
    // The next byte (0 to 255), or -1 at the end of the input or on an error.
    int next() {
        if (pos_ >= limit_) {
            int n = fill(buffer_, sizeof buffer_);
            if (n <= 0)
                return -1;
            pos_ = 0;
            limit_ = n;
        }
        return static_cast<unsigned char>(buffer_[pos_++]);
    }

  protected:
    // Up to `size` bytes into `into`; 0 at the end, negative on an error.
    virtual int fill(char* into, int size) = 0;

  private:
    char buffer_[INPUT_BUFFER_SIZE];
    int pos_ = 0;
    int limit_ = 0;
};

class SocketReader : public ByteReader {
  public:
    explicit SocketReader(int stored) : stored_(stored) {}

  protected:
    int fill(char* into, int size) override {
        // A load that is stopped (its page is full, or the user left it)
        // reads nothing more from either connection.
        if (HTLoadStopped())
            return -1;
        int n = recv(systemSocket(stored_), into, size, 0);
        if (n < 0)
            Trace("FTP: Read error %d on socket %d\r\n", WSAGetLastError(), stored_);
        return n;
    }

  private:
    int stored_;
};

// Bytes handed in by a test, delivered `chunk` at a time.
class MemoryReader : public ByteReader {
  public:
    MemoryReader(const char* bytes, int n, int chunk)
        : bytes_(bytes), left_(n), chunk_(chunk > 0 ? chunk : n) {}

  protected:
    int fill(char* into, int size) override {
        int n = left_ < chunk_ ? left_ : chunk_;
        if (n > size)
            n = size;
        if (n > 0)
            std::memcpy(into, bytes_, static_cast<std::size_t>(n));
        bytes_ += n;
        left_ -= n;
        return n;
    }

  private:
    const char* bytes_;
    int left_;
    int chunk_;
};

// Reads one line into `line` (at most REPLY_LINE_SIZE bytes kept, carriage
// returns dropped, the newline kept). False when the input ends first.
bool readLine(ByteReader& in, std::string& line) {
    line.clear();
    for (;;) {
        int c = in.next();
        if (c < 0)
            return false;
        if (c == '\r')
            continue;
        if (line.size() < REPLY_LINE_SIZE)
            line += static_cast<char>(c);
        if (c == '\n')
            return true;
    }
}

bool beginsWithCode(const std::string& line) {
    return line.size() >= 3 && isAsciiDigit(line[0]) && isAsciiDigit(line[1]) &&
           isAsciiDigit(line[2]);
}

// One whole reply: a line "ddd text", or "ddd-text" and every line after it
// up to one that begins with the same "ddd" and a blank. The code (100 to
// 999), 0 for a first line without one, or -1 when the input ends first.
// `last` receives the reply's last line.
int readReply(ByteReader& in, std::string& last) {
    if (!readLine(in, last))
        return -1;
    if (!beginsWithCode(last))
        return 0;
    int code = (last[0] - '0') * 100 + (last[1] - '0') * 10 + (last[2] - '0');
    char mark = last.size() > 3 ? last[3] : '\n';
    if (mark != '-')
        return mark == ' ' || mark == '\n' ? code : 0;
    std::string first = last.substr(0, 3);
    for (int lines = 1;; ++lines) {
        if (lines > REPLY_LINE_LIMIT || !readLine(in, last))
            return -1;
        if (last.compare(0, 3, first) == 0 && last.size() > 3 &&
            (last[3] == ' ' || last[3] == '\n'))
            return code;
    }
}

struct Connection {
    Connection* next = nullptr;
    winsock::u_long addr = 0;  // network order
    winsock::u_short port = 0; // network order
    std::string user;
    int socket = -1; // stored number
    SocketReader* reader = nullptr;
    ~Connection() { delete reader; }
};

Connection* connections = nullptr;
Connection* control = nullptr;
std::string response_text;
int response_code = 0;
int master_socket = -1;
std::string port_command;
int data_soc = -1;

void progress(const char* text, bool busy) {
    HTGetUpcalls().showProgress(text);
    SetCursor(LoadCursor(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

// Closes the connection's socket, unlinks the record and frees it. The close
// result, or -1 when it was not in the list.
int close_connection(Connection* con) {
    if (!con)
        return -1;
    int status = closeStored(con->socket);
    Trace("FTP: Closing control socket %d\n", con->socket);
    bool found = false;
    for (Connection** p = &connections; *p; p = &(*p)->next) {
        if (*p == con) {
            *p = con->next;
            found = true;
            break;
        }
    }
    if (control == con)
        control = nullptr;
    delete con;
    return found ? status : -1;
}

bool isPassCommand(const std::string& cmd) {
    return cmd.compare(0, 5, "PASS ") == 0;
}

// Sends `cmd` (with its CR LF; empty only reads) on the current control
// connection and reads the reply: its class (code / 100), 0 for a reply
// without a code, or a negative status once the connection is lost.
int response(const std::string& cmd) {
    if (!control) {
        Trace("FTP: No control connection set up!!\n");
        return -99;
    }
    if (!cmd.empty()) {
        Trace("  Tx: %s", isPassCommand(cmd) ? "PASS\r\n" : cmd.c_str());
        int sent = send(systemSocket(control->socket), cmd.data(), static_cast<int>(cmd.size()), 0);
        if (sent < 0) {
            Trace("FTP: Error %d sending command: closing socket %d\n", sent, control->socket);
            close_connection(control);
            return sent;
        }
    }
    response_code = readReply(*control->reader, response_text);
    if (response_code < 0) {
        Trace("Error on rx: closing socket %d\n", control->socket);
        response_text = "000 *** TCP read error on response\n";
        close_connection(control);
        return -1;
    }
    Trace("    Rx: %s", response_text.c_str());
    if (response_code == 421) {
        Trace("FTP: They closed so we close socket %d\r\n", control->socket);
        close_connection(control);
        return -1;
    }
    return response_code / 100;
}

// A refusal as the load's status: always negative.
int refused(int status) {
    if (status < 0)
        return status;
    return status > 0 ? -status : -1;
}

// The password for a login that names a user: one written in the address,
// one kept for this server and user, or one the login dialog asks for. False
// when there is none (an inline image never asks).
bool passwordFor(const FtpAddress& a, bool inlineImage, bool askAgain, std::string& password) {
    std::string key = credentialKey(a);
    auto kept = passwords().find(key);
    if (kept != passwords().end() && !askAgain) {
        password = kept->second;
        return true;
    }
    if (inlineImage)
        return false;
    char typed[256] = {};
    if (!HTGetUpcalls().askFtpPassword(a.user.c_str(), typed, sizeof typed))
        return false;
    password = typed;
    passwords()[key] = password;
    return true;
}

// The login dialogue on the new current connection: the status it ends with.
int login(const FtpAddress& a, bool inlineImage) {
    int status = response("");
    std::string password;
    if (!a.user.empty() && !passwordFor(a, inlineImage, false, password))
        return -1;
    for (int ask = 1;; ++ask) {
        if (status == 2)
            status = response("USER " + (a.user.empty() ? "anonymous" : a.user) + "\r\n");
        if (status == 3) {
            std::string pass = a.user.empty() ? anonymousPassword() : password;
            if (holdsControlByte(pass))
                return -1;
            status = response("PASS " + pass + "\r\n");
            // A refused password is asked for again.
            if (status == 5 && response_code == 530 && !a.user.empty() && ask < LOGIN_ASKS) {
                passwords().erase(credentialKey(a));
                if (!passwordFor(a, inlineImage, true, password))
                    return -1;
                status = 2;
                continue;
            }
        }
        break;
    }
    if (status == 3)
        status = response("ACCT noaccount\r\n");
    if (status == 2) {
        int typed = response("TYPE I\r\n");
        if (typed < 0)
            return typed;
    }
    return status;
}

// A logged-in control connection for the address, kept from an earlier load
// or made now; its stored socket number, or a negative status.
int get_connection(const FtpAddress& a, bool inlineImage) {
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(FTP_PORT);
    if (HTParseInet(&server, a.server.c_str()) != 0)
        return -1;

    for (Connection* c = connections; c; c = c->next) {
        const auto* b = reinterpret_cast<const unsigned char*>(&c->addr);
        Trace("FTP: Existing connection is %d.%d.%d.%d\r\n", b[0], b[1], b[2], b[3]);
        if (c->addr == server.sin_addr.s_addr && c->port == server.sin_port && c->user == a.user) {
            Trace("FTP: Already have connection for %d.%d.%d.%d.\r\n", b[0], b[1], b[2], b[3]);
            control = c;
            return c->socket;
        }
    }

    // A password for a named user is found (or asked for) before anything
    // goes to the server.
    std::string password;
    if (!a.user.empty() && !passwordFor(a, inlineImage, false, password))
        return -1;

    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return HTInetStatus("socket");
    auto* con = new Connection;
    con->addr = server.sin_addr.s_addr;
    con->port = server.sin_port;
    con->user = a.user;
    con->socket = static_cast<int>(s) + HT_SOCKET_OFFSET;
    progress("Connecting to FTP server...", true);
    if (connect(s, reinterpret_cast<sockaddr*>(&server), sizeof server) < 0) {
        int status = HTInetStatus("connect");
        Trace("FTP: Unable to connect to remote host for `%ls'.\n", a.server.c_str());
        closesocket(s);
        delete con;
        return status;
    }
    Trace("FTP connected, socket %d\r\n", con->socket);
    con->reader = new SocketReader(con->socket);
    con->next = connections;
    connections = con;
    control = con;

    int status = login(a, inlineImage);
    if (status == 2) {
        Trace("FTP: Logged in.\r\n");
        return con->socket;
    }
    Trace("FTP: Login fail: %s", response_text.c_str());
    // A connection the server has closed is gone already.
    if (control == con)
        close_connection(con);
    return refused(status);
}

void close_master_socket() {
    if (master_socket < 0)
        return;
    if (closeStored(master_socket) != 0)
        HTInetStatus("close master socket");
    Trace("FTP: Closed master socket %d\n", master_socket);
    master_socket = -1;
}

std::string portCommand(winsock::u_long addr, winsock::u_short port) {
    const auto* a = reinterpret_cast<const unsigned char*>(&addr);
    const auto* p = reinterpret_cast<const unsigned char*>(&port);
    char text[64];
    wsprintf(text, "PORT %d,%d,%d,%d,%d,%d%c%c", a[0], a[1], a[2], a[3], p[0], p[1], 13, 10);
    return text;
}

// A new listening socket on this machine's address towards the server, with
// `port_command` set: its stored number, or a negative status. The socket is
// closed again on every failure.
int get_listen_socket() {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return HTInetStatus("socket for master socket");
    int stored = static_cast<int>(s) + HT_SOCKET_OFFSET;
    Trace("FTP: Opened master socket number %d\r\n", stored);
    auto fail = [s](const char* where) {
        int status = HTInetStatus(where);
        closesocket(s);
        return status;
    };
    sockaddr_in here{};
    int length = sizeof here;
    if (getsockname(systemSocket(control->socket), reinterpret_cast<sockaddr*>(&here), &length) < 0)
        return fail("getsockname");
    Trace("FTP: This host is %ls\r\n", HTInetString(&here));
    here.sin_port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&here), sizeof here) < 0)
        return fail("bind");
    length = sizeof here;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&here), &length) < 0)
        return fail("getsockname");
    Trace("FTP: bound to port %d on %ls\r\n", static_cast<int>(ntohs(here.sin_port)),
          HTInetString(&here));
    if (listen(s, 1) < 0)
        return fail("listen");
    close_master_socket();
    master_socket = stored;
    port_command = portCommand(here.sin_addr.s_addr, here.sin_port);
    Trace("TCP: Master socket(), bind() and listen() all OK\r\n");
    return master_socket;
}

// Takes the server's data connection: only one from the control
// connection's peer counts. The stored number, or a negative status.
int acceptData() {
    for (int foreign = 0; foreign < FOREIGN_CONNECTION_LIMIT; ++foreign) {
        sockaddr_in from{};
        int length = sizeof from;
        SOCKET s = accept(systemSocket(master_socket), reinterpret_cast<sockaddr*>(&from), &length);
        if (s == INVALID_SOCKET)
            return HTInetStatus("accept");
        if (control && from.sin_addr.s_addr == control->addr)
            return static_cast<int>(s) + HT_SOCKET_OFFSET;
        Trace("FTP: Refused a data connection from %ls\r\n", HTInetString(&from));
        closesocket(s);
    }
    return -1;
}

void close_data_socket() {
    if (data_soc < 0)
        return;
    Trace("FTP: Closing data socket %d\n", data_soc);
    if (closeStored(data_soc) != 0)
        HTInetStatus("close");
    data_soc = -1;
}

void anchorElement(HTStructured* target, const std::string& href, const std::string& text) {
    HTStartElement(target, HTML_A, href.c_str());
    target->isa->put_string(target, text.c_str());
    target->isa->end_element(target, HTML_A);
}

// Reads one listing line into `name`: false once the data has ended with
// nothing more on the line.
bool readListingLine(ByteReader& in, std::string& name) {
    name.clear();
    for (;;) {
        int c = in.next();
        if (c < 0)
            return !name.empty();
        if (c == '\r') {
            int after = in.next();
            if (after != '\n')
                Trace("Warning: No newline but %d after carriage return.\r\n", after);
            return true;
        }
        if (c == '\n')
            return true;
        if (name.size() < NAME_LIMIT)
            name += static_cast<char>(c);
    }
}

// The page of a name list: title, heading, a link to the parent, one link
// per name. The links are absolute paths built from the directory's path,
// so they reach the entries whether or not the address ends in '/'.
void writeListing(HTStructured* target, const std::string& address, const std::string& path,
                  ByteReader& in) {
    std::string shown = HTWithoutPassword(address.c_str());
    std::string title = "FTP Directory of " + (shown.size() > 5 ? shown.substr(5) : "");
    HTStartElement(target, HTML_TITLE);
    target->isa->put_string(target, title.c_str());
    target->isa->end_element(target, HTML_TITLE);
    HTStartElement(target, HTML_H1);
    target->isa->put_string(target, path.c_str());
    target->isa->end_element(target, HTML_H1);

    std::string directory = path.empty() ? "/" : path;
    if (directory.back() != '/')
        directory += '/';
    if (directory.size() > 1) {
        std::size_t previous = directory.rfind('/', directory.size() - 2);
        anchorElement(target, escapedPath(directory.substr(0, previous + 1)),
                      "Up to Parent Directory");
    }
    HTStartElement(target, HTML_UL);
    std::string name;
    while (readListingLine(in, name)) {
        HTStartElement(target, HTML_LI);
        anchorElement(target, escapedPath(directory + name), name);
    }
    target->isa->end_element(target, HTML_UL);
    target->isa->end_document(target);
    target->isa->free(target);
}

// The data of a stopped load, or of a stream that took all it would, end
// unread (or never came): the server's closing reply would not say the
// transfer ended well, so the control connection goes too and the next load
// starts afresh. Returns `stop`, the load's status.
int abandonTransfer(int stop) {
    close_data_socket();
    if (control)
        close_connection(control);
    return stop;
}

int read_directory(HTStructured* target, const char* address, const std::string& path) {
    SocketReader in(data_soc);
    writeListing(target, address, path, in);
    if (int stop = HTLoadStopped())
        return abandonTransfer(stop);
    close_data_socket();
    int status = response("");
    if (status == 2) {
        progress("", false);
        return HT_DOCUMENT_LOADED;
    }
    return refused(status);
}

// Moves the data connection into `target` in large blocks; 0 at its end, or
// the negative read status.
int pumpBlocks(HTStream* target) {
    int status = HTCopyBlocks(data_soc, target, FILE_BLOCK_SIZE);
    if (status < 0)
        Trace("FTP: Read error %d on the data connection\r\n", -status);
    return status;
}

// The file through the stream stack, then its closing reply.
int read_file(HTFormat type, HTFormat format_out, HTParentAnchor* anchor, HTStream* sink) {
    HTStream* stream = HTStreamStack(type, format_out, sink, anchor);
    int status;
    if (!stream) {
        char text[256];
        wsprintf(text, "Sorry, can't convert from %ls to %ls.", HTAtom_name(type),
                 HTAtom_name(format_out));
        status = HTLoadError(sink, 501, text);
    } else {
        status = (stream == sink || HTIsBinary(type)) ? pumpBlocks(stream)
                                                      : HTCopyNoCR(data_soc, stream);
        stream->isa->end_document(stream);
        stream->isa->free(stream);
    }
    if (int stop = HTLoadStopped())
        return abandonTransfer(stop);
    if (HTInputEnded())
        return abandonTransfer(HT_DOCUMENT_LOADED);
    close_data_socket();
    int closing = response("");
    if (status < 0)
        return status;
    if (closing == 2) {
        progress("", false);
        return HT_DOCUMENT_LOADED;
    }
    return refused(closing);
}

// Keeps the password written in the address for its server and user; false
// when there is none.
bool keepPassword(const FtpAddress& a) {
    if (a.hasPassword)
        passwords()[credentialKey(a)] = a.password;
    return a.hasPassword;
}

bool isInlineImage(HTFormat format_out) {
    return format_out == HTInlineImageFormat();
}

// A step that leaves the load to the next step returns this; any other
// value is the load's status.
constexpr int GO_ON = 0;

// One load from the PORT command to its data connection.
struct Transfer {
    const FtpAddress& a;
    HTParentAnchor* anchor;
    HTFormat format_out;
    HTStream* sink;
    bool inlineImage;
    HTStructured* target = nullptr; // the listing's page, for a directory
};

// A logged-in control connection that has taken the PORT command; a kept
// connection the server has closed meanwhile is made again once.
int definePort(Transfer& t) {
    int status = -1;
    for (int tries = 0; tries < 2; ++tries) {
        close_master_socket();
        status = get_connection(t.a, t.inlineImage);
        if (status < 0)
            return status;
        status = get_listen_socket();
        if (status < 0)
            return status;
        status = response(port_command);
        if (status == 2)
            break;
        if (status >= 0)
            return refused(status);
    }
    if (status != 2)
        return status;
    Trace("FTP: Port defined.\r\n");
    return GO_ON;
}

// Asks for the path as a file, else as a directory (whose listing page is
// made first): GO_ON once the server says the data comes.
int askForData(Transfer& t) {
    int status = response("RETR " + t.a.path + "\r\n");
    if (status >= 0 && status != 1) {
        status = response("CWD " + t.a.path + "\r\n");
        if (status == 2) {
            // A page that cannot be built (an inline image) asks for no list.
            t.target = HTML_new(t.anchor, t.format_out, t.sink);
            if (!t.target) {
                Trace("FTP: No page for the listing of %ls\r\n", t.a.path.c_str());
                return -1;
            }
            status = response("NLST\r\n");
        }
    }
    return status == 1 ? GO_ON : refused(status);
}

// Takes the server's data connection into `data_soc`.
int takeDataConnection(Transfer&) {
    data_soc = acceptData();
    close_master_socket();
    if (data_soc < 0) {
        int status = data_soc;
        data_soc = -1;
        // The transfer the server started cannot be finished.
        return abandonTransfer(status);
    }
    Trace("TCP: Accepted new socket %d\n", data_soc);
    return GO_ON;
}

// A load that ends before its data: the listening socket and the page go.
int giveUp(Transfer& t, int status) {
    close_master_socket();
    if (t.target) {
        t.target->isa->end_document(t.target);
        t.target->isa->free(t.target);
    }
    return status;
}

} // namespace

std::string HTFTPKeepPassword(const char* address) {
    std::string access = HTParseParts(address, WANT_ACCESS);
    if (access != "ftp" && access != "file")
        return address ? address : "";
    if (!keepPassword(splitAddress(address)))
        return address;
    return HTWithoutPassword(address);
}

int HTFTPLoad(const char* name, HTParentAnchor* anchor, HTFormat format_out, HTStream* sink) {
    if (!name || !*name)
        return -1;
    FtpAddress a = splitAddress(name);
    if (holdsControlByte(a.host) || holdsControlByte(a.user) || holdsControlByte(a.path) ||
        holdsControlByte(a.password)) {
        Trace("FTP: Refused an address holding a control character.\r\n");
        return -1;
    }
    bool inlineImage = isInlineImage(format_out);
    if (inlineImage && !a.user.empty()) {
        Trace("FTP: An inline image does not log in as a user.\r\n");
        return -1;
    }
    // An address given here directly (not through the access manager) may
    // still hold its password.
    keepPassword(a);

    Transfer t{a, anchor, format_out, sink, inlineImage};
    int status = definePort(t);
    if (status == GO_ON)
        status = askForData(t);
    if (status == GO_ON)
        status = takeDataConnection(t);
    if (status != GO_ON)
        return giveUp(t, status);
    if (t.target)
        return read_directory(t.target, name, a.path);
    // Only a file has a type: a directory never makes the suffix lookup ask.
    HTFormat type = sink ? HTAtom_for("application/binary") : HTFileFormat(a.path.c_str(), 0);
    return read_file(type, format_out, anchor, sink);
}

int HTFTPReadReplies(const char* bytes, int n, int chunk, std::string* last) {
    MemoryReader in(bytes, n, chunk);
    std::string line;
    int code = 0;
    int replies = 0;
    for (; (code = readReply(in, line)) >= 0; ++replies)
        if (last)
            *last += std::to_string(code) + " " + line;
    return replies;
}

void HTFTPWriteListing(_HTStructured* target, const char* address, const char* path,
                       const char* bytes, int n, int chunk) {
    MemoryReader in(bytes, n, chunk);
    writeListing(target, address ? address : "", path ? path : "/", in);
}

std::string HTFTPPortCommand(unsigned long addr, unsigned short port) {
    return portCommand(static_cast<winsock::u_long>(addr), static_cast<winsock::u_short>(port));
}

void HTFTPForgetAll() {
    while (connections)
        close_connection(connections);
    close_master_socket();
    passwords().clear();
}
