#include "library/httelnet.h"

#include <string>

#include "library/htaccess.h"
#include "library/htalert.h"
#include "library/htparse.h"
#include "library/winutils.h"
#include "platform/kernel/ascii.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/format.h"
#include "platform/user/msgbox.h"

namespace {

enum _login_protocol { telnet = 0, rlogin = 1, tn3270 = 2 };

constexpr std::size_t COMMAND_SIZE = 256;

// The bytes a host name may hold: letters, digits, '.', '-' and ':'.
bool isHostByte(unsigned char c) {
    return isAsciiAlnum(c) || c == '.' || c == '-' || c == ':';
}

// The bytes a user name may hold: letters, digits, '.', '_' and '-'.
bool isUserByte(unsigned char c) {
    return isAsciiAlnum(c) || c == '.' || c == '_' || c == '-';
}

// Not empty, not an option (a leading '-'), and only bytes of the set: so it
// reaches the program as one argument of its own.
bool isWord(const std::string& text, bool (*inSet)(unsigned char)) {
    if (text.empty() || text[0] == '-')
        return false;
    for (unsigned char c : text)
        if (!inSet(c))
            return false;
    return true;
}

bool isPort(const std::string& text) {
    for (unsigned char c : text)
        if (!isAsciiDigit(c))
            return false;
    return true;
}

std::string parsed(const char* address, const char* related, int wanted) {
    char* part = HTParse(address, related, wanted);
    std::string text = part ? part : "";
    WinFree(part);
    return text;
}

// The host part split into user, host and port, each checked; false when one
// could carry anything but itself.
struct Login {
    std::string user;
    std::string host;
    std::string port;
    bool password = false;
};

bool splitLogin(const std::string& hostPart, Login& l) {
    std::string rest = hostPart;
    // The host follows the last "@".
    std::size_t at = rest.rfind('@');
    if (at != std::string::npos) {
        l.user = rest.substr(0, at);
        rest.erase(0, at + 1);
        if (l.user.find(':') != std::string::npos) {
            l.password = true;
            return false;
        }
    }
    std::size_t colon = rest.find(':');
    if (colon != std::string::npos) {
        l.port = rest.substr(colon + 1);
        rest.erase(colon);
    }
    l.host = rest;
    return isWord(l.host, isHostByte) && (l.user.empty() || isWord(l.user, isUserByte)) &&
           isPort(l.port);
}

int remote_session(const char* access, const char* host) {
    const std::string scheme = access;
    _login_protocol protocol = scheme == "rlogin" ? rlogin : scheme == "tn3270" ? tn3270 : telnet;
    Login l;
    if (!splitLogin(host, l)) {
        if (l.password) {
            // The password goes nowhere: not to the program, not into the box.
            MessageBox(nullptr, "A terminal address with a password is refused: log in by hand.",
                       "Veltra", MB_ICONEXCLAMATION | MB_OK);
            return HT_DOCUMENT_EMPTY;
        }
        HTAlert("Refused a terminal address whose host, user or port is not plain.");
        return HT_TELNET_REFUSED;
    }
    if (!l.user.empty()) {
        char hint[COMMAND_SIZE];
        wsprintf(hint, "When you are connected, log in as %ls\r\n", l.user.c_str());
        OutputDebugString(hint);
    }
    std::string command;
    if (protocol == rlogin)
        command = scheme + (l.user.empty() ? "" : " -l ") + l.user + " " + l.host + " " + l.port;
    else
        command = scheme + " " + l.host + " " + l.port;
    if (command.size() >= COMMAND_SIZE) {
        HTAlert("Refused a terminal address too long for its command line.");
        return HT_TELNET_REFUSED;
    }
    Trace("HTaccess: Command is: %ls\r\n", command.c_str());
    ExecuteCommand(command.c_str());
    return HT_DOCUMENT_EMPTY;
}

} // namespace

int HTLoadTelnet(const char* addr, HTParentAnchor*, HTFormat format_out, HTStream* sink, int,
                 const char*) {
    if (sink) {
        HTAlert("Can't output a live session -- it has to be interactive");
        return HT_TELNET_REFUSED;
    }
    // Only a page the user asked to see starts a program, never an inline image.
    if (format_out != HTAtom_for("www/present")) {
        HTAlert("Can't output a live session -- it has to be interactive");
        return HT_TELNET_REFUSED;
    }
    std::string access = parsed(addr, "file:", WANT_ACCESS);
    std::string host = parsed(addr, "", WANT_HOST);
    return remote_session(access.c_str(), host.c_str());
}
