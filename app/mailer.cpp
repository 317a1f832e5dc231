#include "app/mailer.h"

#include <cstring>
#include <memory>
#include <string>

#include "library/httcp.h"
#include "library/winutils.h"
#include "platform/kernel/ascii.h"
#include "platform/kernel/decimal.h"
#include "platform/kernel/files.h"
#include "platform/kernel/profile.h"
#include "platform/user/resource.h"
#include "platform/winsock/winsock.h"
#include "resources/resource.h"

using namespace winsock;

namespace {

constexpr u_short SMTP_PORT = 25;
// Socket numbers above this are a socket plus this; others are file handles.
constexpr int kSocketOffset = 10;
// A reply of more lines than this is not a reply.
constexpr int kReplyLineLimit = 1000;
constexpr DWORD kRelaySize = 64;
constexpr DWORD kAddressSize = 256;

// The send that runs: whether it was cancelled, and whether a read of it
// failed (as opposed to the relay closing the connection).
bool mailing = false;
bool cancelled = false;
bool readFailed = false;

// Marks a send for its life.
class Sending {
  public:
    Sending() {
        mailing = true;
        cancelled = false;
        readFailed = false;
    }
    ~Sending() { mailing = false; }
    Sending(const Sending&) = delete;
    Sending& operator=(const Sending&) = delete;
};

struct WinFreeDeleter {
    void operator()(char* p) const { WinFree(p); }
};
using LineBuffer = std::unique_ptr<char, WinFreeDeleter>;

// Reads one byte into `c`; false at the end of the input or on failure.
bool readByte(int s, char* c) {
    if (cancelled)
        return false;
    if (s > kSocketOffset) {
        int n = recv(static_cast<SOCKET>(s - kSocketOffset), c, 1, 0);
        if (n == SOCKET_ERROR)
            readFailed = true;
        return n == 1;
    }
    return _lread(static_cast<HFILE>(s), c, 1) == 1;
}

int writeSome(int s, const char* p, int n) {
    if (cancelled)
        return -1;
    if (s > kSocketOffset)
        return send(static_cast<SOCKET>(s - kSocketOffset), p, n, 0);
    UINT written = _lwrite(static_cast<HFILE>(s), p, static_cast<UINT>(n));
    return written == static_cast<UINT>(HFILE_ERROR) ? -1 : static_cast<int>(written);
}

bool holdsLineBreak(const char* s) {
    return std::strpbrk(s, "\r\n") != nullptr;
}

bool holdsAngleOrLineBreak(const char* s) {
    return std::strpbrk(s, "\r\n<>") != nullptr;
}

// Why the message must not be sent, or null.
const char* refusal(const char* machine, const char* user, const char* dest, const char* subject) {
    // Both addresses are placed between '<' and '>' in a command, so a bracket would end them
    // early and a line break would begin another command or header line.
    if (holdsAngleOrLineBreak(user))
        return "The sender's address must not hold a line break, '<' or '>'.";
    if (holdsLineBreak(subject))
        return "The subject must not hold a line break.";
    if (holdsAngleOrLineBreak(dest))
        return "The recipient's address must not hold a line break, '<' or '>'.";
    if (holdsAngleOrLineBreak(machine))
        return "The local host name must not hold a line break, '<' or '>'.";
    return nullptr;
}

// Every line end (CR LF, CR or LF) becomes CR LF, then every line that
// begins with "." gets one more in front, so no line ends the message early.
std::string transparentBody(const char* text) {
    std::string out;
    // The text itself begins a line, so a "." as its very first character is doubled too.
    bool lineStart = true;
    for (const char* p = text; *p; ++p) {
        if (*p == '\r' || *p == '\n') {
            // Taking CR LF as one line end keeps "a\r\nb" from gaining an empty line.
            if (*p == '\r' && p[1] == '\n')
                ++p;
            out += "\r\n";
            lineStart = true;
            continue;
        }
        if (lineStart && *p == '.')
            out += '.';
        out += *p;
        lineStart = false;
    }
    return out;
}

std::string messageOf(const char* machine, const char* user, const char* dest, const char* subject,
                      const char* text) {
    char version[64];
    LoadString(nullptr, IDS_VERSION, version, sizeof version);
    // For user "me" on host "pc" the header reads "From: me@pc"; runCommands puts the user into
    // MAIL FROM as it was passed.
    std::string m = "From: " + std::string(user);
    // A full address is sent as it is; a bare name gets the local host.
    if (!std::strchr(user, '@'))
        m += "@" + std::string(machine);
    m += " \r\n";
    m += "To: " + std::string(dest) + " \r\n";
    m += "Subject: " + std::string(subject) + " \r\n";
    m += "Autofeedback from VOSK Veltra for Windows " + std::string(version) + " <debug> \r\n\r\n";
    m += transparentBody(text);
    // The first CR LF ends a last line that has no line end of its own; a text that already has
    // one gains an empty line here.
    m += "\r\n.\r\n";
    return m;
}

class Dialogue {
  public:
    Dialogue(int s, char* line, CString* errmsg) : s_(s), line_(line), errmsg_(errmsg) {}

    // Sends `command` and reads its reply; true when the reply's class is
    // `replyClass`. `traced` commands are written to the debugger output.
    bool step(const std::string& command, int replyClass, bool traced) {
        if (traced)
            Trace("Sending string:\r\n\t%ls\r\n", command.c_str());
        *line_ = '\0';
        if (netWriteString(s_, command.c_str()) == 0) {
            int code = netReadReply(s_, line_);
            if (code >= 0 && code / 100 == replyClass)
                return true;
        }
        failTalking();
        return false;
    }
    void failTalking() {
        fail(("An error occurred talking to the mailhost: \"" + std::string(line_) + "\"").c_str());
    }
    void fail(const char* text) {
        if (errmsg_)
            *errmsg_ = text;
    }

  private:
    int s_;
    char* line_;
    CString* errmsg_;
};

// The && chain sends a command only after the one before it was accepted. DATA alone expects class
// 3, by which the relay asks for the message; the message itself is not traced.
bool runCommands(Dialogue& d, const char* machine, const char* user, const char* dest,
                 const char* subject, const char* text) {
    return d.step("HELO " + std::string(machine) + " \r\n", 2, true) &&
           d.step("MAIL FROM: <" + std::string(user) + "> \r\n", 2, true) &&
           d.step("RCPT TO: <" + std::string(dest) + "> \r\n", 2, true) &&
           d.step("DATA \r\n", 3, true) &&
           d.step(messageOf(machine, user, dest, subject, text), 2, false);
}

} // namespace

int netWriteString(int s, const char* string) {
    std::size_t left = std::strlen(string);
    const char* p = string;
    while (left > 0) {
        // A string of 70000 bytes is offered as 65536 and then 4464, if each call takes all it is
        // offered.
        int chunk = left > 65536 ? 65536 : static_cast<int>(left);
        int n = writeSome(s, p, chunk);
        // A write of 0 bytes counts as failure, or the loop could run on without advancing.
        if (n <= 0)
            return -1;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Reading byte by byte takes nothing beyond the line feed, so the next call begins exactly at the
// next line.
int netReadLine(int s, char* buffer) {
    int n = 0;
    while (n < kMailLineSize - 1) {
        char c;
        if (!readByte(s, &c))
            break;
        buffer[n++] = c;
        if (c == '\n')
            break;
    }
    buffer[n] = '\0';
    Trace("netReadString:\"%ls\"", buffer);
    return n;
}

// For the lines "250-a" and "250 b" the '-' asks for another round, and the second line returns
// 250.
int netReadReply(int s, char* buffer) {
    for (int lines = 0; lines < kReplyLineLimit; ++lines) {
        int n = netReadLine(s, buffer);
        if (n == 0)
            return -1;
        // The remainder goes into a second buffer, because the start of the line, with the code,
        // must stay in the caller's.
        if (buffer[n - 1] != '\n') {
            // The rest of a long line belongs to it.
            char rest[kMailLineSize];
            for (int m; (m = netReadLine(s, rest)) > 0;)
                if (rest[m - 1] == '\n')
                    break;
        }
        const char* p = buffer;
        while (isSpaceOrTab(static_cast<unsigned char>(*p)))
            ++p;
        long long code = 0;
        const char* end = readDecimal(p, 100000, &code);
        if (end == p)
            return -1;
        if (*end != '-')
            return static_cast<int>(code);
    }
    return -1;
}

int domail(const char* our_machine, const char* our_user, const char* dest_address,
           const char* subject, const char* text, CString* errmsg) {
    Sending sending;
    LineBuffer line(static_cast<char*>(WinMalloc(kMailLineSize, "mailer", __LINE__)));
    if (!line) {
        TraceOutOfMemory("mailer", "domail");
        return -1;
    }
    *line = '\0';
    Dialogue d(0, line.get(), errmsg);
    if (const char* why = refusal(our_machine, our_user, dest_address, subject)) {
        d.fail(why);
        return -1;
    }
    SOCKET sock = socket(AF_INET, SOCK_STREAM, 0);
    if (sock == INVALID_SOCKET) {
        d.fail("Error opening Socket.");
        return -1;
    }
    char relay[kRelaySize];
    GetPrivateProfileString("Services", "SMTP_Server", "localhost", relay, sizeof relay, kIniFile);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = (htons)(SMTP_PORT);
    if (HTParseInet(&sin, relay) < 0) {
        d.fail("Error looking up mail host.");
        closesocket(sock);
        return -1;
    }
    if (connect(sock, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) == SOCKET_ERROR) {
        d.fail("Unable to connect to mail host.");
        closesocket(sock);
        return -1;
    }
    int s = static_cast<int>(sock) + kSocketOffset;
    Dialogue talk(s, line.get(), errmsg);
    // The greeting is read whole and not examined; a relay that stalls or
    // fails meanwhile is given up at once rather than after every command.
    if (netReadReply(s, line.get()) < 0 && (readFailed || cancelled)) {
        talk.failTalking();
        closesocket(sock);
        return -1;
    }
    if (!runCommands(talk, our_machine, our_user, dest_address, subject, text)) {
        closesocket(sock);
        return -1;
    }
    // The relay has the message: a failing QUIT or close changes nothing.
    if (netWriteString(s, "QUIT \r\n") == 0)
        netReadReply(s, line.get());
    closesocket(sock);
    return 0;
}

void CancelMail() {
    if (!mailing)
        return;
    cancelled = true;
    WSACancelBlockingCall();
}

bool MailCancelled() {
    return cancelled;
}

CString MailRecipient(const char* sender) {
    char value[kAddressSize];
    GetPrivateProfileString("Mail", "Recipient", "", value, sizeof value, kIniFile);
    if (!*value)
        GetPrivateProfileString("Main", "E-mail", "", value, sizeof value, kIniFile);
    return *value ? CString(value) : CString(sender);
}
