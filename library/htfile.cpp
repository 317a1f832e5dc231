/*
 * Tells a file's format from its name, translates between addresses and local paths, and loads a
 * local file or a directory listing. HTLoadFile gets the path from HTLocalName, sends a directory
 * to listDirectory, and opens anything else, takes its format from HTFileFormat and feeds it to
 * HTParseSocket; what cannot be opened may go on to HTFTPLoad. The suffix table is shared state:
 * HTFileInit fills it, a lookup that finds none runs HTFileInit itself, and HTFileCleanup frees
 * it. HTLocalName and WWW_nameOfFile return copies that the caller frees with WinFree.
 */
#include "library/htfile.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "library/htformat.h"
#include "library/htftp.h"
#include "library/htfwrite.h"
#include "library/htinit.h"
#include "library/html.h"
#include "library/htmldtd.h"
#include "library/htparse.h"
#include "library/httcp.h"
#include "library/htupcall.h"
#include "library/winutils.h"
#include "platform/kernel/ascii.h"
#include "platform/kernel/dirsearch.h"
#include "platform/kernel/files.h"
#include "platform/kernel/format.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/profile.h"
#include "platform/user/msgbox.h"
#include "platform/winsock/winsock.h"

namespace {

// A row owns `suffix`, which is freed with it; `rep` is a shared atom and is not freed.
struct _HTSuffix {
    char* suffix;
    HTAtom* rep;
    float quality;
};

// Null means "not filled yet" to the lookups, so it must not be set before a row exists.
HTList HTSuffixes = nullptr;
// WWW_nameOfFile compares and cuts exactly five characters for this prefix, so a change of its
// length must be made there too.
const char HTMountRoot[] = "/Net/";

// The directory search under way; one listing runs at a time.
find_t ft;

struct FixedSuffix {
    const char* suffix;
    const char* type;
    float quality;
};

// Several endings share a type, so HTFileSuffix gives the one that comes first in the list, not a
// preferred one.
const FixedSuffix kFixedSuffixes[] = {
    {".mime", "www/mime", 1.0f},       {".mim", "www/mime", 1.0f},     {".html", "text/html", 1.0f},
    {".htm", "text/html", 1.0f},       {".c", "text/plain", 0.5f},     {".h", "text/plain", 0.5f},
    {".m", "text/plain", 0.5f},        {".me", "text/plain", 0.5f},    {".doc", "text/plain", 0.5f},
    {".text", "text/plain", 0.5f},     {".txt", "text/plain", 0.5f},   {".au", "audio/basic", 1.0f},
    {".aiff", "audio/x-aiff", 1.0f},   {".aif", "audio/x-aiff", 1.0f}, {".gif", "image/gif", 1.0f},
    {".xbm", "image/x-xbitmap", 1.0f},
};

// Registers the endings of one [Suffixes] value: ".jpg, .jpeg" and so on.
// A piece without a '.' before its last character ends the list.
void registerSuffixList(const char* type, const std::string& list) {
    std::size_t pos = 0;
    while (pos < list.size()) {
        std::size_t end = list.find(',', pos);
        if (end == std::string::npos)
            end = list.size();
        std::string piece = list.substr(pos, end - pos);
        pos = end + 1;
        std::size_t keep = piece.size();
        // Cuts trailing characters that are neither letters nor digits, so ".jpg " becomes ".jpg".
        while (keep > 1 && !isAsciiAlnum(piece[keep - 1]))
            --keep;
        piece.resize(keep);
        // The ending starts at the first dot, which drops the blank in front of the second piece
        // of ".jpg, .jpeg". An empty piece has no dot and ends the list too: ".a,,.b" registers
        // only ".a".
        std::size_t dot = piece.find('.');
        if (dot == std::string::npos || dot + 1 >= piece.size())
            return;
        HTSetSuffix(piece.c_str() + dot, type, 1.0f);
    }
}

// Looks at the first `nameLen` bytes only, so HTFileFormat can leave a query out of the comparison
// by passing a shorter length.
bool endsWith(const char* name, std::size_t nameLen, const char* suffix, bool ignoreCase) {
    std::size_t n = std::strlen(suffix);
    if (n > nameLen)
        return false;
    const char* tail = name + nameLen - n;
    for (std::size_t i = 0; i < n; ++i) {
        char a = tail[i], b = suffix[i];
        if (ignoreCase) {
            a = toAsciiLower(a);
            b = toAsciiLower(b);
        }
        if (a != b)
            return false;
    }
    return true;
}

// Returns a copy to be freed with WinFree, or null after tracing the failure; `function` serves
// that trace line only.
char* copyText(const std::string& text, const char* function) {
    auto* p =
        static_cast<char*>(WinMalloc(static_cast<DWORD>(text.size() + 1), "htfile", __LINE__));
    if (!p) {
        TraceOutOfMemory("htfile", function);
        return nullptr;
    }
    std::memcpy(p, text.c_str(), text.size() + 1);
    return p;
}

// "/C|/docs" and "/C:/docs" name a drive: its root is the root.
bool driveForm(const std::string& path) {
    // After the bar or colon the path must end or go on with a slash: "/C:" and "/C|/docs" pass,
    // "/C|docs" does not. The length tests come first because they guard the indexing.
    return path.size() >= 3 && path[0] == '/' && isAsciiAlpha(path[1]) &&
           (path[2] == '|' || path[2] == ':') && (path.size() == 3 || path[3] == '/');
}

// Counts ".." only as a whole segment: "/a/../b" has one, "/a..b" and "/..." have none.
bool hasDotDotSegment(const std::string& text) {
    std::size_t at = 0;
    while ((at = text.find("..", at)) != std::string::npos) {
        bool startsSegment = at == 0 || text[at - 1] == '/';
        bool endsSegment = at + 2 == text.size() || text[at + 2] == '/';
        if (startsSegment && endsSegment)
            return true;
        at += 2;
    }
    return false;
}

// A local path written in an address: %xx stands for the byte xx.
std::string unescaped(const std::string& path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        // "%00" stays as written, since a zero byte would end the path early in the C calls that
        // take it. A '%' without two hex digits after it stays as well. Decoding is done once:
        // "a%20b" gives "a b", and "%2541" gives "%41", not "A".
        if (path[i] == '%' && i + 2 < path.size() && hexValue(path[i + 1]) >= 0 &&
            hexValue(path[i + 2]) >= 0 && !(path[i + 1] == '0' && path[i + 2] == '0')) {
            out += static_cast<char>(hexValue(path[i + 1]) * 16 + hexValue(path[i + 2]));
            i += 2;
        } else {
            out += path[i];
        }
    }
    return out;
}

// A local path made from an address as a trace line may carry it: the host
// part in it without its password, control characters escaped.
std::string tracedPath(const std::string& path, const std::string& host) {
    std::string shown = path;
    // An empty host would be found at position 0, so it is ruled out before the search.
    std::size_t at = host.empty() ? std::string::npos : shown.find(host);
    // The "//" gives HTWithoutPassword the form of an address and is cut off again by substr(2).
    if (at != std::string::npos)
        shown.replace(at, host.size(), HTWithoutPassword(("//" + host).c_str()).substr(2));
    return TraceText(shown.c_str());
}

// The match is exact, case included, and fails while the machine's own name is unknown.
bool sameAsThisHost(const std::string& node) {
    const char* own = HTHostName();
    return own && node == own;
}

// Starts a search in the shared `ft` and returns the length of the first name, or 0 when there is
// none, so the result can serve as a condition. nextname goes on from the same `ft`; a second
// search started in between would lose the place of the first.
int firstname(const char* path, std::string& ret) {
    if (!path || !*path)
        return 0;
    if (_dos_findfirst(path, _A_RDONLY | _A_SUBDIR, &ft) != 0)
        return 0;
    ret = ft.name;
    return static_cast<int>(ret.size());
}

int nextname(std::string& ret) {
    if (_dos_findnext(&ft) != 0)
        return 0;
    ret = ft.name;
    return static_cast<int>(ret.size());
}

// Takes over the copy from WWW_nameOfFile and frees it; a failed allocation comes back as an empty
// string.
std::string addressOf(const std::string& path) {
    char* a = WWW_nameOfFile(path.c_str());
    std::string s = a ? a : "";
    WinFree(a);
    return s;
}

// No end is written for the LI, because in HTML the next item or the end of the list closes it.
void link(HTStructured* target, const std::string& href, const char* text) {
    HTStartElement(target, HTML_LI);
    HTStartElement(target, HTML_A, href.c_str());
    target->isa->put_string(target, text);
    target->isa->end_element(target, HTML_A);
}

int listDirectory(const std::string& localname, HTParentAnchor* anchor, HTFormat format_out,
                  HTStream* sink) {
    HTStructured* target = HTML_new(anchor, format_out, sink);
    if (!target)
        return HTLoadError(sink, 501, "Can't make a page for this directory.");
    std::string title = "Local Directory " + localname;
    HTStartElement(target, HTML_TITLE);
    target->isa->put_string(target, title.c_str());
    target->isa->end_element(target, HTML_TITLE);
    HTStartElement(target, HTML_H1);
    target->isa->put_string(target, title.c_str());
    target->isa->end_element(target, HTML_H1);

    std::string pattern = localname;
    if (pattern.empty() || pattern.back() != '/')
        pattern += '/';
    pattern += "*.*";
    HTStartElement(target, HTML_UL);

    std::string address = addressOf(pattern);
    std::size_t last = address.rfind('/');
    if (localname != "/" && last != std::string::npos && last > 0 && address[last - 1] != '|') {
        std::size_t previous = address.rfind('/', last - 1);
        if (previous != std::string::npos)
            link(target, address.substr(0, previous + 1), "Up to Parent Directory");
    }

    std::string name;
    int stop = 0;
    if (firstname(pattern.c_str(), name)) {
        std::string prefix = address.substr(0, last + 1);
        do {
            // Skips names that begin with a dot, "." and ".." among them; the parent has its own
            // link above.
            if (name[0] != '.')
                link(target, prefix + name, name.c_str());
            // A listing never waits, so it makes room for the hook itself;
            // a full page or a cancel ends it.
            platform::RunBlockingHookWhenDue();
            // Asked before nextname, so a stop ends the loop without another directory read.
            stop = HTLoadStopped();
        } while (!stop && nextname(name));
    }
    // A stopped listing is closed like a full one, so the target is freed either way and the names
    // written so far form a complete page. Only the returned status differs.
    target->isa->end_element(target, HTML_UL);
    target->isa->end_document(target);
    target->isa->free(target);
    return stop ? stop : HT_DOCUMENT_LOADED;
}

} // namespace

int HTFileInit() {
    for (const FixedSuffix& row : kFixedSuffixes)
        HTSetSuffix(row.suffix, row.type, row.quality);
    // Goes through the viewers by number until HTViewerType has no more, and uses each type as the
    // key under [Suffixes]. A value longer than 63 characters is cut to fit `list`.
    for (int n = 0;; ++n) {
        char type[64];
        if (!HTViewerType(n, type))
            break;
        char list[64];
        GetPrivateProfileString("Suffixes", type, "", list, sizeof list, kIniFile);
        if (*list)
            registerSuffixList(type, list);
    }
    // The result is that of the annotation set-up alone; a suffix row that could not be stored
    // does not show in it.
    return HTGetUpcalls().setupAnnotations();
}

// Adds a row without looking for an equal one, so an ending can be in the table more than once. A
// row is stored complete or not at all.
void HTSetSuffix(const char* suffix, const char* representation, float value) {
    auto* row = static_cast<_HTSuffix*>(WinCalloc(1, sizeof(_HTSuffix), "htfile", __LINE__));
    if (!row) {
        TraceOutOfMemory("htfile", "HTSetSuffix");
        return;
    }
    // Copied because the caller's text may be short-lived, as `piece` in registerSuffixList is.
    row->suffix = copyText(suffix ? suffix : "", "HTSetSuffix");
    if (!row->suffix) {
        WinFree(row);
        return;
    }
    // The list is made only when a row is ready for it. If every allocation fails, HTSuffixes
    // stays null and the next lookup tries HTFileInit again.
    if (!HTSuffixes)
        HTSuffixes = HTList_new();
    row->rep = HTAtom_for(representation);
    row->quality = value;
    HTList_addObject(HTSuffixes, row);
}

// The returned text belongs to the table and is valid until HTFileCleanup. An unknown format gives
// an empty string, not null.
const char* HTFileSuffix(HTFormat rep) {
    if (!HTSuffixes)
        HTFileInit();
    // HTList_IncObject moves the variable it is given, so the walk needs its own copy; HTSuffixes
    // must stay at the head.
    HTList cursor = HTSuffixes;
    while (auto* row = static_cast<_HTSuffix*>(HTList_IncObject(&cursor)))
        if (row->rep == rep)
            return row->suffix;
    return "";
}

HTFormat HTFileFormat(const char* filename, int bDefaultHTML) {
    if (!HTSuffixes)
        HTFileInit();
    if (!filename)
        filename = "";
    std::size_t len = std::strlen(filename);
    // Searches the last segment backwards for a '?' and ends the name there: "/a/pic.gif?x=1" is
    // judged as "/a/pic.gif". The slash stops the search, so a '?' in a directory name cuts
    // nothing.
    for (std::size_t i = len; i > 1; --i) {
        char c = filename[i - 1];
        if (c == '/')
            break;
        if (c == '?') {
            len = i - 1;
            break;
        }
    }
    // The exact pass covers the whole table before case is ignored, so a row for ".C" wins over
    // ".c" for "X.C" wherever the two stand. With the fixed rows alone, "README.HTM" is found in
    // the second pass.
    for (bool ignoreCase : {false, true}) {
        HTList cursor = HTSuffixes;
        while (auto* row = static_cast<_HTSuffix*>(HTList_IncObject(&cursor)))
            if (endsWith(filename, len, row->suffix, ignoreCase))
                return row->rep;
    }
    // Returns before the message box, so an inline image of unknown type does not interrupt the
    // user with a question.
    if (HTOutputFormat == HTInlineImageFormat())
        return HTAtom_for("application/binary");
    const char* type = bDefaultHTML ? "text/html" : "text/plain";
    // Without a dot the default is taken unasked: "Makefile" becomes text/plain when bDefaultHTML
    // is 0. The dot is sought in the whole name, directories included.
    if (!std::strchr(filename, '.'))
        return HTAtom_for(type);
    int answer = MessageBox(nullptr,
                            bDefaultHTML ? "Would you like to load file as HTML?"
                                         : "Would you like to load file as plain-text?",
                            "Unknown file extension!", MB_YESNO);
    return HTAtom_for(answer == IDYES ? type : "application/binary");
}

void HTFileCleanup() {
    if (!HTSuffixes)
        return;
    while (auto* row = static_cast<_HTSuffix*>(HTList_removeLastObject(HTSuffixes))) {
        WinFree(row->suffix);
        WinFree(row);
    }
    HTList_delete(HTSuffixes);
    HTSuffixes = nullptr;
}

char* HTLocalName(const char* name) {
    // An address without a scheme is a local path.
    std::string access = HTParseParts(name, WANT_ACCESS);
    if (access.empty())
        access = "file";
    std::string host = HTParseParts(name, WANT_HOST);
    std::string path = HTParseParts(name, WANT_PATH | WANT_PUNCTUATION);
    std::string result;
    if (access == "file") {
        if (!host.empty() && !sameAsThisHost(host)) {
            result = HTMountRoot + host + path;
            if (WWW_TraceFlag)
                TraceOutput("Node `%ls' means file `%ls'\r\n", tracedPath(host, host).c_str(),
                            tracedPath(result, host).c_str());
        } else {
            // Decoded before the drive test, so a drive written as "/C%7C/docs" is recognised too.
            std::string local = unescaped(path);
            // Whatever the letter, the drive becomes C: "/D|/docs" loses its first three
            // characters and gives "C:/docs", which PosixPath then translates.
            result =
                driveForm(local) ? platform::PosixPath(("C:" + local.substr(3)).c_str()) : local;
            // "/docs/" becomes "/docs", while the root "/" keeps its only slash.
            if (result.size() > 1 && result.back() == '/')
                result.pop_back();
            if (WWW_TraceFlag)
                TraceOutput("Node `%ls' means path `%ls'\r\n", tracedPath(host, host).c_str(),
                            TraceText(result.c_str()).c_str());
        }
    } else if (!hasDotDotSegment(path) && !hasDotDotSegment(host) &&
               host.find('/') == std::string::npos && access.find('/') == std::string::npos) {
        // The user's own copies of remote documents, served before the network.
        result = platform::WindowsDirectory() + "/WWW/" + access + "/" + host + path;
    }
    return copyText(result, "HTLocalName");
}

char* WWW_nameOfFile(const char* name) {
    std::string n = name ? name : "";
    std::string result;
    if (n.compare(0, 5, HTMountRoot) == 0) {
        result = "file://" + n.substr(5);
    } else if (!n.empty() && n[0] == '/') {
        result = "file://" + n;
    } else {
        result = "file:///" + n;
        for (std::size_t i = 8; i < result.size(); ++i) {
            if (result[i] == '\\')
                result[i] = '/';
            else if (result[i] == ':')
                result[i] = '|';
        }
    }
    if (WWW_TraceFlag)
        TraceOutput("File `%ls'\r\n\tmeans node `%ls'\r\n", TraceText(n.c_str()).c_str(),
                    HTTraceAddress(result.c_str()).c_str());
    return copyText(result, "WWW_nameOfFile");
}

int HTLoadFile(const char* addr, HTParentAnchor* anchor, HTFormat format_out, HTStream* sink,
               int bOverrideType, const char* szType) {
    std::string access = HTParseParts(addr, WANT_ACCESS);
    if (access.empty())
        access = "file";
    std::string nodename = HTParseParts(addr, WANT_HOST);
    char* local = HTLocalName(addr);
    std::string localname = local ? local : "";
    WinFree(local);

    struct _stat st;
    // A failed status does not end the load: the open below is still tried, and its result
    // decides.
    if (!localname.empty() && _stat(localname.c_str(), &st) == 0) {
        if ((st.st_mode & _S_IFMT) == _S_IFDIR)
            return listDirectory(localname, anchor, format_out, sink);
        if ((st.st_mode & _S_IFMT) != _S_IFREG)
            return HTLoadError(sink, 403, "Can't access requested file.");
    } else if (WWW_TraceFlag) {
        // Saved first, because building the trace arguments may change errno.
        int error = errno;
        TraceOutput("HTFile: no status for `%ls', errno=%d\r\n",
                    tracedPath(localname, nodename).c_str(), error);
    }

    HFILE h = localname.empty() ? HFILE_ERROR : _lopen(localname.c_str(), OF_READ);
    int openError = errno;
    if (WWW_TraceFlag)
        TraceOutput("HTAccess: Opening `%ls' gives %d\n", tracedPath(localname, nodename).c_str(),
                    h);
    // The failure is final only for a "file" address that names this very host; the rest is tried
    // over FTP.
    if (h == HFILE_ERROR) {
        if (access != "file" || !sameAsThisHost(nodename))
            return HTFTPLoad(addr, anchor, format_out, sink);
        if (WWW_TraceFlag)
            TraceOutput("Can't open `%ls', errno=%d\n", tracedPath(localname, nodename).c_str(),
                        openError);
        return HTLoadError(sink, 403, "Can't access requested file.");
    }

    // Load to Disk copies the file as it is.
    HTFormat type = sink            ? HTAtom_for("application/binary")
                    : bOverrideType ? HTAtom_for(szType ? szType : "")
                                    : HTFileFormat(localname.c_str(), 0);
    // With a sink the type is application/binary, for which HTStreamStack hands the sink itself
    // back. HTParseSocket then ends and frees it, so it must not be used afterwards. The file
    // handle is not closed there, hence the _lclose here.
    int status = HTParseSocket(type, format_out, anchor, h, sink);
    _lclose(h);
    // A missing conversion has had its alert; a read error fails the load.
    if (status < 0 && status != -501)
        return status;
    return HT_DOCUMENT_LOADED;
}

// Returns null when the path cannot be made or the file cannot be opened for writing.
HTStream* HTFileSaveStream(HTParentAnchor* anchor) {
    char* local = HTLocalName(HTAnchor_physical(anchor));
    if (!local)
        return nullptr;
    HFILE h = _lopen(local, OF_WRITE);
    WinFree(local);
    return h == HFILE_ERROR ? nullptr : HTFWriter_new(h);
}
