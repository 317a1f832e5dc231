#include "library/htnews.h"

#include <cstring>
#include <string>
#include <vector>

#include "library/htaccess.h"
#include "library/htformat.h"
#include "library/html.h"
#include "library/htmldtd.h"
#include "library/htparse.h"
#include "library/htstring.h"
#include "library/htupcall.h"
#include "library/testing.h"
#include "library/winutils.h"
#include "platform/kernel/ascii.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/format.h"
#include "platform/kernel/profile.h"
#include "platform/user/cursor.h"
#include "platform/user/msgbox.h"
#include "platform/winsock/winsock.h"

using namespace winsock;

// Allocated by HTSACopy and freed with WinFree. It is null until initialize finds a setting, and
// again after HTNewsForget.
char* HTNewsHost = nullptr;

namespace {

constexpr winsock::u_short NNTP_PORT = 119;
// A reply or listing line is cut here; the rest of it forms the next line.
constexpr std::size_t LINE_LIMIT = 512;
// The command with its CR LF.
constexpr std::size_t COMMAND_LIMIT = 256;
constexpr std::size_t GROUP_NAME_LIMIT = 255;
constexpr std::size_t ITEM_LIMIT = 511;
constexpr std::size_t MESSAGE_BOX_LIMIT = 255;
// One index asks for at most this many HEADs; a wider range shows its
// newest BLOCK_SIZE articles.
constexpr long long HEAD_LIMIT = 40;
// The step of the Earlier and Later links as well. Being below HEAD_LIMIT, a linked block of this
// size is shown whole and not narrowed again.
constexpr long long BLOCK_SIZE = 20;
// Article numbers saturate here, far below where the block arithmetic could
// overflow.
constexpr long long NUMBER_LIMIT = 1000000000000000000LL;
// Used only when the configured name cannot be copied. With no name configured, initialize gives
// up and does not fall back to this one.
constexpr const char* DEFAULT_NEWS_HOST = "news";

// A byte of 0x21 to 0x7E: what a message id is made of.
bool isVisibleAscii(unsigned char c) {
    return c > 0x20 && c < 0x7F;
}

// The bytes of a newsgroup name: letters, digits and "+-_.&".
bool isGroupNameByte(unsigned char c) {
    return isAsciiAlnum(c) || c == '+' || c == '-' || c == '_' || c == '.' || c == '&';
}

std::string stripped(const std::string& s) {
    std::size_t begin = 0;
    std::size_t end = s.size();
    // For a string of blanks only, `begin` reaches `end` here, the second loop does nothing, and
    // the result is empty.
    while (begin < end && isAsciiSpace(static_cast<unsigned char>(s[begin])))
        ++begin;
    while (end > begin && isAsciiSpace(static_cast<unsigned char>(s[end - 1])))
        --end;
    return s.substr(begin, end - begin);
}

std::string cut(std::string s, std::size_t limit) {
    if (s.size() > limit)
        s.resize(limit);
    return s;
}

// Reads a decimal number at `p` after blanks and TABs, saturating at
// NUMBER_LIMIT; false (and `p` unmoved past the blanks) when none is there.
bool scanNumber(const char*& p, long long& value) {
    while (*p == ' ' || *p == '\t')
        ++p;
    // The value is written only after a digit has been seen, so the caller's starting value
    // survives a failed scan. The callers rely on this by starting from 0.
    if (!isAsciiDigit(static_cast<unsigned char>(*p)))
        return false;
    value = 0;
    // The test comes before the multiplication, so the product cannot overflow. Below 10^17
    // another digit still fits under the limit; from 10^17 on, one more digit gives exactly 10^18,
    // and further digits leave it there.
    for (; isAsciiDigit(static_cast<unsigned char>(*p)); ++p)
        value = value >= NUMBER_LIMIT / 10 ? NUMBER_LIMIT : value * 10 + (*p - '0');
    return true;
}

// `match`: the line begins with the upper-case template, lower-case letters
// of the line taken as upper case.
bool match(const std::string& line, const char* tmplate) {
    std::size_t i = 0;
    for (; tmplate[i]; ++i) {
        if (i >= line.size())
            return false;
        char c = line[i];
        if (isAsciiLower(static_cast<unsigned char>(c)))
            c = static_cast<char>(c - 'a' + 'A');
        if (c != tmplate[i])
            return false;
    }
    return true;
}

// What an address asks for.
struct NewsAddress {
    char kind = 0; // 'a' article, 'l' list, 'g' group index; 0: refused
    std::string command;
    std::string groupName;
    // Zero means not given: read_group then starts at the group's lowest article, and takes a zero
    // `last` as its highest.
    long long first = 0;
    long long last = 0;
};

bool isMessageId(const std::string& id) {
    if (id.empty() || id.find('@') == std::string::npos)
        return false;
    // An angle bracket inside the id would end it early within "ARTICLE <...>", so classify strips
    // the outer pair before it asks here.
    for (unsigned char c : id)
        if (!isVisibleAscii(c) || c == '<' || c == '>')
            return false;
    return true;
}

bool isGroupName(const std::string& name) {
    if (name.empty() || name.size() > GROUP_NAME_LIMIT)
        return false;
    for (unsigned char c : name)
        if (!isGroupNameByte(c))
            return false;
    return true;
}

// Classifies the address and builds its command; names and ids of another
// form are refused before any command is built.
NewsAddress classify(const char* arg) {
    NewsAddress a;
    // Tested before anything else, since a CR or LF in the address would split the command into
    // two lines. Returning the untouched result leaves kind 0, which means refused.
    if (holdsControlByte(arg))
        return a;
    std::string rest = arg;
    if (rest.size() >= 5 && match(rest, "NEWS:"))
        rest.erase(0, 5);
    // The order of the tests decides the kind: an '@' makes it an article even when a '*' is
    // present too, and what has neither is read as a group name.
    if (std::strchr(arg, '@')) {
        std::string id = rest;
        if (!id.empty() && id.front() == '<')
            id.erase(0, 1);
        if (!id.empty() && id.back() == '>')
            id.pop_back();
        // The 12 extra bytes are "ARTICLE <" with 9, ">" with 1 and CR LF with 2. An id may thus
        // have up to 244 bytes.
        if (!isMessageId(id) || id.size() + 12 > COMMAND_LIMIT)
            return a;
        a.kind = 'a';
        a.command = "ARTICLE <" + id + ">\r\n";
    } else if (std::strchr(arg, '*')) {
        a.kind = 'l';
        a.command = "LIST \r\n";
    } else {
        std::size_t slash = rest.find('/');
        // Without a slash the position is npos and substr takes the whole rest.
        // "comp.lang.c/100-120" gives the group "comp.lang.c", first 100 and last 120.
        a.groupName = rest.substr(0, slash);
        if (!isGroupName(a.groupName))
            return a;
        if (slash != std::string::npos) {
            const char* p = rest.c_str() + slash + 1;
            // A range needs its first number and the dash before the second is read. "100-" and
            // "100" both leave last at 0, which means up to the newest article.
            if (scanNumber(p, a.first) && *p == '-') {
                ++p;
                scanNumber(p, a.last);
            }
        }
        a.kind = 'g';
        a.command = "GROUP " + a.groupName + "\r\n";
    }
    return a;
}

// The news server's connection as the readers see it: bytes in, commands out.
class Peer {
  public:
    virtual ~Peer() = default;
    // The next byte (0 to 255), or -1 at the end of the input or on an error.
    virtual int next() = 0;
    virtual bool send(const std::string& command) = 0;
    virtual void close() = 0;
};

sockaddr_in soc_address{};
int initialized = 0;
// The system socket plus HT_SOCKET_OFFSET, or -1 when there is no connection. The offset has to
// come off before a Winsock call.
int s = -1;
// Overwritten by each call of response. Whoever needs a field of a reply must take it out before
// sending the next command.
std::string response_text;

void closeConnection() {
    if (s > HT_SOCKET_OFFSET)
        closesocket(static_cast<SOCKET>(s - HT_SOCKET_OFFSET));
    // Resetting the value makes a second call harmless, and it is also what tells HTLoadNews to
    // connect anew.
    s = -1;
}

// The kept connection, read through the shared input buffer.
class SocketPeer : public Peer {
  public:
    // The test on `s` matters after a close: bytes still in the shared buffer must not be read as
    // if the connection were alive.
    int next() override { return s < 0 ? -1 : HTGetChararcter(); }
    bool send(const std::string& command) override {
        if (s <= HT_SOCKET_OFFSET)
            return false;
        return winsock::send(static_cast<SOCKET>(s - HT_SOCKET_OFFSET), command.data(),
                             static_cast<int>(command.size()), 0) >= 0;
    }
    void close() override { closeConnection(); }
};

// Bytes handed in by a test, `chunk` at a time, carriage returns dropped as
// the shared input buffer drops them.
class MemoryPeer : public Peer {
  public:
    // The bytes are borrowed, not copied, and must outlive this object. `sent` may be null when
    // the caller does not want the commands.
    MemoryPeer(const char* bytes, int n, std::string* sent)
        : bytes_(bytes), left_(n), sent_(sent) {}
    int next() override {
        for (;;) {
            if (closed_ || left_ <= 0)
                return -1;
            --left_;
            int c = static_cast<unsigned char>(*bytes_++);
            if (c != '\r')
                return c;
        }
    }
    bool send(const std::string& command) override {
        if (closed_)
            return false;
        if (sent_)
            *sent_ += command;
        return true;
    }
    void close() override { closed_ = true; }

  private:
    const char* bytes_;
    int left_;
    std::string* sent_;
    bool closed_ = false;
};

// Reads one line: up to and including a newline, or LINE_LIMIT bytes. False
// when the input ends first (what was read is dropped).
bool readLine(Peer& in, std::string& line) {
    line.clear();
    while (line.size() < LINE_LIMIT) {
        // A line of 600 bytes, newline included, comes back as 512 bytes without a newline and
        // then as 88 bytes with it.
        int c = in.next();
        if (c < 0)
            return false;
        line += static_cast<char>(c);
        if (c == '\n')
            break;
    }
    // A line read successfully holds at least one byte, since an empty input line still brings its
    // newline. Callers depend on that when they look at line[0].
    return true;
}

// A line "." (with or without its newline): the end of a listing.
bool isEndLine(const std::string& line) {
    // The second byte tells the end mark from text that starts with a dot: ".\n" ends the listing,
    // while "..\n" is a line of text.
    return !line.empty() && line[0] == '.' &&
           (line.size() == 1 || isControlByte(static_cast<unsigned char>(line[1])));
}

// Header lines with their folded continuations joined, newline removed.
class HeaderReader {
  public:
    explicit HeaderReader(Peer& in) : in_(in) {}
    // The next header; false once the input has ended.
    bool next(std::string& header) {
        if (!pending_) {
            if (!readLine(in_, line_))
                return false;
        }
        pending_ = false;
        header = withoutNewline(line_);
        if (header.empty() || isEndLine(line_))
            return true;
        for (bool full = false;;) {
            if (!readLine(in_, line_)) {
                ended_ = true;
                return true;
            }
            if (line_[0] != '\t' && line_[0] != ' ') {
                pending_ = true;
                return true;
            }
            if (!full)
                full = !fold(header, withoutNewline(line_));
        }
    }
    // The input ended while looking past the last header.
    bool ended() const { return ended_; }

  private:
    static bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ','; }
    // Adds a continuation (which starts with a blank or TAB) to `header`. One
    // that does not fit in LINE_LIMIT is cut at a blank, TAB or comma, so no
    // name or message id is cut in two. False once the header is full.
    static bool fold(std::string& header, const std::string& more) {
        std::string joined = header + more;
        if (joined.size() <= LINE_LIMIT) {
            header = joined;
            return true;
        }
        std::size_t end = LINE_LIMIT;
        if (!isSeparator(joined[end])) {
            std::size_t blank = joined.find_last_of(" \t,", end - 1);
            end = blank != std::string::npos && blank >= header.size() ? blank : header.size();
        }
        header = joined.substr(0, end);
        return false;
    }
    static std::string withoutNewline(const std::string& line) {
        return !line.empty() && line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
    }
    Peer& in_;
    std::string line_;
    bool pending_ = false;
    bool ended_ = false;
};

// The page being built: every element event goes through it, and the
// elements it opened are closed when it ends, so a listing that ends early
// leaves no open list behind.
class Page {
  public:
    // The page takes the stream over but has no destructor to release it, so each path that builds
    // a Page has to end in one call of finish.
    explicit Page(HTStructured* target) : target_(target), targetClass_(*target->isa) {}
    void start(int element, const char* href = nullptr) {
        int present[HTML_A_ATTRIBUTES] = {};
        const char* value[HTML_A_ATTRIBUTES] = {};
        if (href) {
            present[HTML_A_HREF] = 1;
            value[HTML_A_HREF] = href;
        }
        targetClass_.start_element(target_, element, present, value);
        // Only elements that get an end event are remembered; recording an LI would send an end
        // for an element the table marks as empty.
        if (hasEnd(element))
            open_.push_back(element);
    }
    void end(int element) {
        // The search runs from the innermost element outwards. With UL and then A open, ending UL
        // first ends A, so the nesting stays correct. An element that is not open is ignored.
        for (std::size_t i = open_.size(); i-- > 0;) {
            if (open_[i] == element) {
                while (open_.size() > i) {
                    targetClass_.end_element(target_, open_.back());
                    open_.pop_back();
                }
                return;
            }
        }
    }
    void text(const std::string& t) { targetClass_.put_string(target_, t.c_str()); }
    void character(char c) { targetClass_.put_character(target_, c); }
    void element(int element, const std::string& t) {
        start(element);
        text(t);
        end(element);
    }
    void endDocument() { targetClass_.end_document(target_); }
    // Closes what is open, ends the page and frees the stream.
    void finish() {
        // Ends go out innermost first, before the document end. This is what lets a reader return
        // at once after a lost connection.
        while (!open_.empty()) {
            targetClass_.end_element(target_, open_.back());
            open_.pop_back();
        }
        targetClass_.end_document(target_);
        targetClass_.free(target_);
    }

  private:
    static bool hasEnd(int element) {
        // Of the elements this code starts, these four are the ones without an end tag. Another
        // empty element has to be added here before it is started through Page.
        return element != HTML_LI && element != HTML_P && element != HTML_DD && element != HTML_DT;
    }
    HTStructured* target_;
    const HTStructuredClass targetClass_;
    std::vector<int> open_;
};

void start_anchor(Page& page, const std::string& href) {
    page.start(HTML_A, href.c_str());
}

void write_anchor(Page& page, const std::string& text, const std::string& addr) {
    std::string href = "news:";
    for (unsigned char c : addr) {
        // The address stops at the first delimiter while the text keeps it: "comp.lang.c," is
        // shown with its comma but links to "news:comp.lang.c". The length test bounds the address
        // at 512 bytes.
        if (c == '>' || c == ',' || c <= 32 || href.size() >= LINE_LIMIT)
            break;
        href += static_cast<char>(c);
    }
    start_anchor(page, href);
    page.text(text);
    page.end(HTML_A);
}

// One link per name; names are separated by commas, blanks and other bytes
// below 33.
void write_anchors(Page& page, const std::string& text) {
    std::size_t p = 0;
    for (;;) {
        while (p < text.size() && static_cast<unsigned char>(text[p]) < 33)
            ++p;
        if (p >= text.size())
            return;
        std::size_t q = p;
        while (q < text.size() && text[q] != ',' && static_cast<unsigned char>(text[q]) >= 33)
            ++q;
        // The delimiter is taken into the name, so a comma shows up in the link text. It also
        // moves `p` forward on each pass, even when the name itself is empty, and so guarantees
        // that the loop ends.
        std::size_t withDelimiter = q < text.size() ? q + 1 : q;
        std::string name = text.substr(p, withDelimiter - p);
        write_anchor(page, name, name);
        p = withDelimiter;
    }
}

std::string author_name(const std::string& text) {
    // Parentheses are tried first: "id@site (A Writer)" gives "A Writer". Next, "A Writer
    // <id@site>" loses its bracketed part and gives the same. Text with neither pair is only
    // stripped.
    std::size_t open = text.find('(');
    std::size_t close = text.find(')');
    if (open != std::string::npos && close != std::string::npos && close > open)
        return stripped(text.substr(open + 1, close - open - 1));
    open = text.find('<');
    close = text.find('>');
    if (open != std::string::npos && close != std::string::npos && close > open)
        return stripped(text.substr(0, open) + text.substr(close + 1));
    return stripped(text);
}

std::string afterColon(const std::string& line) {
    // Only the first colon counts, so the colons of a time in a date header stay in the result.
    std::size_t colon = line.find(':');
    return colon == std::string::npos ? std::string() : line.substr(colon + 1);
}

void abort_socket(Page& page, Peer& peer) {
    // The number is traced before the close, which resets it to -1. Open elements are left for
    // Page::finish.
    Trace("HTNews: EOF on read, closing socket %d\r\n", s);
    peer.close();
    page.text("Network Error: connection lost");
    page.character('\n');
}

// Sends `command` (empty: only reads) and reads the reply line into
// `response_text`: its code, or -1 when the send failed or the input ended.
int response(Peer& peer, const std::string& command) {
    // With an empty command nothing is sent; that is how the greeting of a new connection is read.
    if (!command.empty()) {
        Trace("NNTP command to be sent: %ls", command.c_str());
        if (!peer.send(command)) {
            Trace("HTNews: Unable to send command. Disconnecting.\r\n");
            peer.close();
            return -1;
        }
    }
    if (!readLine(peer, response_text)) {
        Trace("HTNews: EOF on read, closing socket %d\r\n", s);
        peer.close();
        return -1;
    }
    Trace("NNTP Response: %ls\r\n", response_text.c_str());
    const char* p = response_text.c_str();
    long long code = 0;
    // A line without a number, or with one of 1000 or more, gives 0. Callers can thus tell an odd
    // reply, where the connection still stands, from -1, where it has been closed.
    return scanNumber(p, code) && code < 1000 ? static_cast<int>(code) : 0;
}

// Each reader returns true when its reply ended as the protocol ends it,
// false when the input ended first (the connection is then closed).
bool read_list(Page& page, Peer& peer) {
    page.element(HTML_H1, "Newsgroups");
    page.start(HTML_UL);
    std::string line;
    for (;;) {
        if (!readLine(peer, line)) {
            abort_socket(page, peer);
            return false;
        }
        Trace("B %ls", line.c_str());
        page.start(HTML_LI);
        if (line[0] == '.') {
            if (isEndLine(line))
                break;
            page.text(line.substr(1));
            continue;
        }
        // "name high low flag": the name is linked, the whole line its text.
        std::size_t blank = line.find_first_of(" \t");
        const char* p = line.c_str() + (blank == std::string::npos ? line.size() : blank);
        long long high = 0;
        long long low = 0;
        bool fields =
            blank != std::string::npos && blank > 0 && scanNumber(p, high) && scanNumber(p, low);
        while (*p == ' ' || *p == '\t')
            ++p;
        if (fields && *p && *p != '\n')
            write_anchor(page, line, cut(line.substr(0, blank), GROUP_NAME_LIMIT));
        else
            page.text(line);
    }
    page.end(HTML_UL);
    return true;
}

// One index item from a HEAD reply's header lines; false when the input
// ended.
bool read_head(Page& page, Peer& peer) {
    std::string subject;
    std::string author;
    std::string reference;
    // A new reader for each article loses no input, because the previous one stopped at the end
    // mark without reading past it.
    HeaderReader headers(peer);
    std::string line;
    for (;;) {
        if (!headers.next(line))
            return false;
        Trace("G %ls\r\n", line.c_str());
        // The header may be empty here. Indexing a std::string at its size yields a zero
        // character, so an empty line falls through all the tests.
        if (line[0] == '.') {
            if (line.size() == 1 || isControlByte(static_cast<unsigned char>(line[1])))
                break;
        } else if (match(line, "FROM:")) {
            author = author_name(afterColon(line));
        } else if (match(line, "MESSAGE-ID:")) {
            std::string id = stripped(line.substr(11));
            // The first and last characters are the angle brackets: "<a@b>" has 5 characters and
            // gives "a@b". Two characters or fewer leave no id, and the item is then shown without
            // a link.
            reference = id.size() > 2 ? id.substr(1, id.size() - 2) : std::string();
        } else if (match(line, "SUBJECT:")) {
            // Nine skips "SUBJECT:" and the blank after it. The length test keeps a bare
            // "Subject:" from starting past the end of the string, where substr would throw.
            subject = line.size() > 9 ? line.substr(9) : std::string();
        }
        if (headers.ended())
            return false;
    }
    page.start(HTML_LI);
    // Only the visible text is cut; the link address is built separately from `reference`.
    std::string item = cut("\"" + subject + "\" - " + author, ITEM_LIMIT);
    if (!reference.empty())
        write_anchor(page, item, reference);
    else
        page.text(item);
    return true;
}

bool read_group(Page& page, Peer& peer, const std::string& groupName, long long first_required,
                long long last_required) {
    const char* p = response_text.c_str();
    long long status = 0;
    long long count = 0;
    long long first = 0;
    long long last = 0;
    if (scanNumber(p, status) && scanNumber(p, count) && scanNumber(p, first))
        scanNumber(p, last);
    Trace("Newsgroup status=%ls, count=%ls, (%ls-%ls) required:(%ls-%ls)\r\n",
          std::to_string(status).c_str(), std::to_string(count).c_str(),
          std::to_string(first).c_str(), std::to_string(last).c_str(),
          std::to_string(first_required).c_str(), std::to_string(last_required).c_str());
    if (last == 0 || first > last) {
        page.text("\nNo articles in this group.\n");
        return true;
    }
    if (first_required < first)
        first_required = first;
    if (last_required == 0 || last_required > last)
        last_required = last;
    if (first_required > last_required) {
        page.text("\nNo articles in this range.\n");
        return true;
    }
    if (last_required - first_required + 1 > HEAD_LIMIT) {
        first_required = last_required - (BLOCK_SIZE - 1);
        Trace("    Chunk will be (%ls-%ls)\r\n", std::to_string(first_required).c_str(),
              std::to_string(last_required).c_str());
    }
    const std::string from = std::to_string(first_required);
    const std::string to = std::to_string(last_required);
    page.element(HTML_TITLE, "Newsgroup " + groupName + ",  Articles " + from + "-" + to);

    if (first < first_required) {
        long long before =
            first < first_required - HEAD_LIMIT ? first_required - BLOCK_SIZE : first;
        std::string address =
            groupName + "/" + std::to_string(before) + "-" + std::to_string(first_required - 1);
        if (WWW_TraceFlag)
            TraceOutput("    Block before is %ls\r\n", TraceText(address.c_str()).c_str());
        page.text(" (");
        start_anchor(page, address);
        page.text("Earlier articles");
        page.end(HTML_A);
        page.text("...)\n");
    }
    page.text(first_required == first && last_required == last ? "\nAll available articles in "
                                                               : "\nArticles in ");
    page.text(groupName);

    page.start(HTML_UL);
    for (long long art = first_required, asked = 0; art <= last_required && asked < HEAD_LIMIT;
         ++art, ++asked) {
        int code = response(peer, "HEAD " + std::to_string(art) + "\r\n");
        if (code < 0 || (code == 221 && !read_head(page, peer))) {
            abort_socket(page, peer);
            return false;
        }
    }
    page.end(HTML_UL);
    page.start(HTML_P);

    if (last_required < last) {
        long long after = last_required + BLOCK_SIZE;
        std::string address = after == last
                                  ? "news:" + groupName
                                  : "news:" + groupName + "/" + std::to_string(last_required + 1) +
                                        "-" + std::to_string(after);
        if (WWW_TraceFlag)
            TraceOutput("    Block after is %s\n", TraceText(address.c_str()).c_str());
        page.text("(");
        start_anchor(page, address);
        page.text("Later articles");
        page.end(HTML_A);
        page.text("...)\n");
    }
    return true;
}

// A body line: message ids in angle brackets become links.
void write_body_line(Page& page, const std::string& line) {
    std::size_t p = 0;
    for (;;) {
        std::size_t open = line.find('<', p);
        std::size_t close = open == std::string::npos ? open : line.find('>', open);
        // The '@' has to lie between the brackets, which tells a message id from other bracketed
        // text. In "See <x@y> now" the link shows "<x@y>", its address is "x@y", and the search
        // resumes at " now".
        std::size_t at = open == std::string::npos ? open : line.find('@', open);
        if (open == std::string::npos || close == std::string::npos || at == std::string::npos ||
            at > close) {
            page.text(line.substr(p));
            return;
        }
        page.text(line.substr(p, open - p));
        start_anchor(page, line.substr(open + 1, close - open - 1));
        page.text(line.substr(open, close - open + 1));
        page.end(HTML_A);
        p = close + 1;
    }
}

bool read_article(Page& page, Peer& peer) {
    std::string newsgroups;
    std::string references;
    bool ended = false;
    page.start(HTML_ADDRESS);
    HeaderReader headers(peer);
    std::string line;
    for (;;) {
        if (!headers.next(line)) {
            abort_socket(page, peer);
            return false;
        }
        Trace("H %ls\r\n", line.c_str());
        if (line.empty())
            break;
        if (line[0] == '.') {
            if (line.size() == 1 || isControlByte(static_cast<unsigned char>(line[1]))) {
                ended = true;
                break;
            }
        } else if (match(line, "SUBJECT:")) {
            std::string subject = line.substr(8);
            page.end(HTML_ADDRESS);
            page.element(HTML_TITLE, subject);
            page.element(HTML_H1, subject);
            page.start(HTML_ADDRESS);
        } else if (match(line, "DATE:") || match(line, "FROM:") || match(line, "ORGANIZATION:")) {
            page.text(afterColon(line) + "\n");
        } else if (match(line, "NEWSGROUPS:")) {
            newsgroups = stripped(afterColon(line));
        } else if (match(line, "REFERENCES:")) {
            references = stripped(afterColon(line));
        }
        if (headers.ended()) {
            abort_socket(page, peer);
            return false;
        }
    }
    page.end(HTML_ADDRESS);

    if (!newsgroups.empty() || !references.empty()) {
        page.start(HTML_DLC);
        if (!newsgroups.empty()) {
            page.start(HTML_DT);
            page.text("Newsgroups:");
            page.start(HTML_DD);
            write_anchors(page, newsgroups);
        }
        if (!references.empty()) {
            page.start(HTML_DT);
            page.text("References:");
            page.start(HTML_DD);
            write_anchors(page, references);
        }
        page.end(HTML_DLC);
    }
    page.text("\n\n\n");
    page.start(HTML_PRE);
    while (!ended) {
        if (!readLine(peer, line)) {
            abort_socket(page, peer);
            return false;
        }
        Trace("B %ls", line.c_str());
        if (line[0] == '.') {
            if (isEndLine(line))
                break;
            page.text(line.substr(1));
        } else {
            write_body_line(page, line);
        }
    }
    page.end(HTML_PRE);
    return true;
}

// The reader for the address's kind, after a reply of class 2.
bool read_reply(Page& page, Peer& peer, const NewsAddress& a) {
    if (a.kind == 'l')
        return read_list(page, peer);
    if (a.kind == 'g')
        return read_group(page, peer, a.groupName, a.first, a.last);
    return read_article(page, peer);
}

// A reply cut short fails its load, as any cut transfer does: with the
// load's stop (a full page, a cancel), the read error, or -1 for a server
// that closed the connection early.
int cutShort() {
    if (int stop = HTLoadStopped())
        return stop;
    int error = HTInputError();
    return error < 0 ? error : -1;
}

// Splits "host" or "host:port"; false when the port is not 1 to 65535.
bool splitServer(const std::string& server, std::string& host, winsock::u_short& port) {
    std::size_t colon = server.find(':');
    host = server.substr(0, colon);
    port = NNTP_PORT;
    if (colon == std::string::npos)
        return true;
    const char* p = server.c_str() + colon + 1;
    long long value = 0;
    // The port must be followed by the end of the string, so "host:119x" is refused, as is "host:"
    // with no number at all.
    if (!scanNumber(p, value) || *p || value < 1 || value > 65535)
        return false;
    port = static_cast<winsock::u_short>(value);
    return true;
}

// A dotted IPv4 address: four numbers of 0 to 255.
bool dottedAddress(const std::string& host, unsigned char bytes[4]) {
    const char* p = host.c_str();
    for (int i = 0; i < 4; ++i) {
        long long value = 0;
        if (!scanNumber(p, value) || value > 255)
            return false;
        bytes[i] = static_cast<unsigned char>(value);
        // A dot is required after each of the first three numbers and stepped over. What follows
        // the fourth must be the end of the string, so "10.0.0.1.5" fails.
        if (i < 3 && *p++ != '.')
            return false;
    }
    return *p == '\0';
}

int initialize() {
    soc_address = {};
    soc_address.sin_family = AF_INET;
    soc_address.sin_port = htons(NNTP_PORT);
    char value[256] = {};
    GetPrivateProfileString("Services", "NNTP_Server", "", value, sizeof value, kIniFile);
    // Returning 0 keeps `initialized` at 0, so the next load reads the setting again and a name
    // entered meanwhile takes effect.
    if (!*value)
        return 0;
    WinFree(HTNewsHost);
    HTNewsHost = nullptr;
    if (!HTSACopy(&HTNewsHost, value, "htnews", __LINE__))
        HTSACopy(&HTNewsHost, DEFAULT_NEWS_HOST, "htnews", __LINE__);
    const char* name = HTNewsHost ? HTNewsHost : DEFAULT_NEWS_HOST;
    Trace("HTNews: NNTPSERVER defined as `%ls'\r\n", name);

    std::string host;
    winsock::u_short port = NNTP_PORT;
    bool usable = splitServer(name, host, port) && !host.empty();
    unsigned char bytes[4] = {};
    // The first character decides: a host beginning with a digit is parsed as a dotted address and
    // not looked up by name.
    if (usable && isAsciiDigit(static_cast<unsigned char>(host[0]))) {
        usable = dottedAddress(host, bytes);
    } else if (usable) {
        hostent* entry = gethostbyname(host.c_str());
        usable = entry && entry->h_addr_list && entry->h_addr_list[0];
        // The four bytes are copied at once because the hostent belongs to Winsock, which may
        // reuse it on a later call.
        if (usable)
            std::memcpy(bytes, entry->h_addr_list[0], 4);
    }
    if (!usable) {
        char text[512];
        wsprintf(text, "HTNews: Can't find news host `%ls'.\r\n", cut(name, 255).c_str());
        OutputDebugString(text);
        OutputDebugString("Please see online documentation for instructions to set the news "
                          "host.\r\n");
        return 0;
    }
    // The port is a host number and needs htons. The address bytes are already in network order
    // and are copied as they are.
    soc_address.sin_port = htons(port);
    std::memcpy(&soc_address.sin_addr, bytes, 4);
    Trace("HTNews: Parsed address as port 0x%4x, inet %d.%d.%d.%d\r\n", static_cast<int>(port),
          bytes[0], bytes[1], bytes[2], bytes[3]);
    s = -1;
    return 1;
}

void progress(const char* text) {
    HTGetUpcalls().showProgress(text);
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
}

// A new connection in `s`; false when it cannot be made.
bool connectToServer() {
    Trace("Connecting to NewsHost ...");
    SOCKET sys = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (sys == INVALID_SOCKET) {
        Trace("HTNews: Unable to connect to news host.\r\n");
        return false;
    }
    // Stored before the connect, so closeConnection can find and release the socket when the
    // connect fails.
    s = static_cast<int>(sys) + HT_SOCKET_OFFSET;
    progress("Connecting to News host...");
    if (connect(sys, reinterpret_cast<sockaddr*>(&soc_address), sizeof soc_address) < 0) {
        closeConnection();
        Trace("HTNews: Unable to connect to news host.\r\n");
        return false;
    }
    Trace("HTNews: Connected to news host %ls.\r\n", HTNewsHost ? HTNewsHost : "");
    return true;
}

// The greeting of a new connection was not of class 2.
int refusedGreeting(Page& page) {
    closeConnection();
    char text[MESSAGE_BOX_LIMIT + 1];
    // The fixed words take 33 characters and the reply at most 200, so the 233 together fit the
    // buffer of MESSAGE_BOX_LIMIT + 1.
    wsprintf(text, "Could not retrieve information: %ls.", cut(response_text, 200).c_str());
    MessageBox(nullptr, text, "WWW", MB_ICONEXCLAMATION | MB_OK);
    page.element(HTML_TITLE, "News host response");
    page.text("Sorry, could not retrieve information: ");
    page.text(response_text);
    page.finish();
    // The page holds the server's answer, so to the caller the load counts as done.
    return HT_DOCUMENT_LOADED;
}

// A load stopped before its reply (the user left it): no retry, no box.
int stopped(Page& page, int stop) {
    closeConnection();
    page.finish();
    return stop;
}

} // namespace

int HTLoadNews(const char* arg, HTParentAnchor* anAnchor, HTFormat format_out, HTStream* stream,
               int, const char*) {
    if (WWW_TraceFlag)
        TraceOutput("HTNews: Looking for %ls\r\n", HTTraceAddress(arg).c_str());
    if (!initialized) {
        initialized = initialize();
        if (!initialized)
            return -1;
    }
    if (!arg || !*arg)
        return 0;
    NewsAddress a = classify(arg);
    if (!a.kind) {
        if (WWW_TraceFlag)
            TraceOutput("HTNews: Refused the address `%ls'.\r\n", HTTraceAddress(arg).c_str());
        return -1;
    }
    // A page that cannot be built (an inline image) asks nothing of the server.
    HTStructured* target = HTML_new(anAnchor, format_out, stream);
    if (!target) {
        if (WWW_TraceFlag)
            TraceOutput("HTNews: No page for %ls\r\n", HTTraceAddress(arg).c_str());
        return -1;
    }
    Page page(target);
    SocketPeer peer;
    for (int retries = 0; retries < 2; ++retries) {
        if (int stop = HTLoadStopped())
            return stopped(page, stop);
        bool kept = s != -1;
        if (!kept) {
            if (!connectToServer())
                continue;
            HTInitInput(s);
            int greeting = response(peer, "");
            if (int stop = HTLoadStopped())
                return stopped(page, stop);
            if (greeting / 100 != 2)
                return refusedGreeting(page);
        } else {
            HTInitInput(s);
        }
        int status = response(peer, a.command);
        if (int stop = HTLoadStopped())
            return stopped(page, stop);
        if (status < 0) {
            // A kept connection the server has closed meanwhile: once more on
            // a new one.
            if (kept && retries == 0)
                continue;
            break;
        }
        if (status / 100 == 2) {
            bool whole = read_reply(page, peer, a);
            page.finish();
            return whole ? HT_DOCUMENT_LOADED : cutShort();
        }
        page.text(response_text);
        page.endDocument();
        closeConnection();
    }
    page.text("Sorry, could not load requested news.\n");
    page.finish();
    return HT_DOCUMENT_LOADED;
}

std::string HTNewsCommandFor(const char* address, char* kind) {
    // A null address is classified like an empty one: it has no group name, so the kind is 0 and
    // the command empty.
    NewsAddress a = classify(address ? address : "");
    if (kind)
        *kind = a.kind;
    return a.command;
}

void HTNewsReadFrom(const char* address, const char* bytes, int n, _HTStructured* target,
                    std::string* sent) {
    Page page(target);
    NewsAddress a = classify(address ? address : "");
    MemoryPeer peer(bytes, n, sent);
    // The bytes start with the reply to the command, as there is no greeting here. A refused
    // address sends nothing, yet the page is still ended and its stream freed below.
    if (a.kind) {
        int status = response(peer, a.command);
        if (status / 100 == 2)
            read_reply(page, peer, a);
        else if (status >= 0)
            page.text(response_text);
    }
    page.finish();
}

void HTNewsForget() {
    closeConnection();
    // The next load runs initialize again and so picks up a changed server setting.
    initialized = 0;
    WinFree(HTNewsHost);
    HTNewsHost = nullptr;
}

bool HTNewsConnected() {
    // True means that a socket is being kept, not that the server still holds its end open; a load
    // finds that out when it reads the reply.
    return s != -1;
}
