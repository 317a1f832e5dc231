/*
 * Turns an address into a running load: the scheme's address rule is applied, the parent anchor is
 * found, the address is translated to a physical one, and the load routine of the matching
 * protocol record does the fetching. Absolute, relative and stream loads meet in HTLoadDocument,
 * which names the transfer and reports the outcome, and go on to HTLoad, which runs the protocol.
 * HTSearch instead builds a query address and hands it to the view through an upcall. One load
 * runs at a time, guarded by bLoading, and the transfer-status globals describe that load until
 * endOfLoad clears them.
 */
#include "library/htaccess.h"

#include <cstring>
#include <string>

#include "library/htfile.h"
#include "library/htformat.h"
#include "library/htftp.h"
#include "library/htgopher.h"
#include "library/html.h"
#include "library/htnews.h"
#include "library/htparse.h"
#include "library/htrules.h"
#include "library/htstring.h"
#include "library/httelnet.h"
#include "library/http.h"
#include "library/htupcall.h"
#include "library/winutils.h"
#include "platform/kernel/ascii.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/format.h"
#include "platform/user/cursor.h"
#include "platform/user/msgbox.h"
#include "platform/winsock/winsock.h"

using namespace winsock;

static char transferFileName[TRANSFER_FILE_NAME_SIZE];
static char transferText[TRANSFER_TEXT_SIZE];

int bTransferingFile = 0;
LONG lTransferFileBytes = 0;
LONG lTransferFileSize = 0;
int iTransferFileType = 0;
char* szTransferFileName = transferFileName;
char* szTransferText = transferText;

// Repoints first and clears second, so the empty texts land in the library's own buffers and
// nothing is written to the buffers the pointers leave.
void HTResetTransferBuffers() {
    szTransferFileName = transferFileName;
    szTransferText = transferText;
    *transferFileName = *transferText = '\0';
}

HTFormat HTOutputFormat = nullptr;
HTStream* HTOutputStream = nullptr;

namespace {

HTList protocols = nullptr;
// Set only by HTLoad and cleared only by endOfLoad, so an early return added between the two would
// make every later load look re-entrant.
int bLoading = 0;
int cancelled = 0;
// The value `cancelled` falls back to at the start and end of a load. Once it is 1, a finished
// load no longer lifts the cancellation, and only HTAccessCleanup resets it.
int refused = 0;

// The protocol records, registered in this order.
// The FTP login keeps the user name and the password (out of the address); a
// terminal session takes the user name and refuses a password itself.
const HTProtocol HTFTP = {"ftp", HTLoadFile, nullptr, HTFTPKeepPassword};
// A record that leaves out the last field has a null address rule, for which HTAddressForLoad
// falls back to HTWithoutUserInformation.
const HTProtocol HTNews = {"news", HTLoadNews, nullptr};
const HTProtocol HTGopher = {"gopher", HTLoadGopher, nullptr};
const HTProtocol HTTP = {"http", HTLoadHTTP, nullptr};
const HTProtocol HTFile = {"file", HTLoadFile, HTFileSaveStream, HTFTPKeepPassword};
const HTProtocol HTTelnet = {"telnet", HTLoadTelnet, nullptr, HTAddressAsGiven};
const HTProtocol HTTn3270 = {"tn3270", HTLoadTelnet, nullptr, HTAddressAsGiven};
const HTProtocol HTRlogin = {"rlogin", HTLoadTelnet, nullptr, HTAddressAsGiven};

// Puts the shared state back to idle after a load that got past the re-entrancy test, whatever its
// status. The texts are emptied through the pointers, which may lead to the view's buffers or be
// null. The progress upcall comes last, when the status values already read as idle.
void endOfLoad() {
    bLoading = 0;
    cancelled = refused;
    HTClearInputStop();
    EndLoadOutOfMemory();
    bTransferingFile = 0;
    lTransferFileBytes = 0;
    lTransferFileSize = 0;
    iTransferFileType = 0;
    if (szTransferFileName)
        *szTransferFileName = '\0';
    if (szTransferText)
        *szTransferText = '\0';
    HTGetUpcalls().endProgress();
}

// For an address with a fragment the registry gives a child anchor; going on to its parent makes
// the load work on the whole document.
HTParentAnchor* parentOf(const char* addr) {
    return HTAnchor_parent(HTAnchor_findAddress(addr));
}

// The record of the scheme `access`, or null.
const HTProtocol* protocolNamed(const char* access) {
    if (!access)
        return nullptr;
    // The table fills itself on the first lookup, and again on the first one after
    // HTAccessCleanup. This happens only while the list is null: a record registered earlier by a
    // caller makes it non-null, and the built-in ones then need an explicit HTAccessInit.
    if (!protocols)
        HTAccessInit();
    HTList cursor = protocols;
    // The comparison is exact, letter case included, so "HTTP" does not find the record named
    // "http".
    while (auto* p = static_cast<const HTProtocol*>(HTList_IncObject(&cursor)))
        if (std::strcmp(p->name, access) == 0)
            return p;
    return nullptr;
}

HTFormat displayFormat() {
    return HTOutputFormat ? HTOutputFormat : HTAtom_for("www/present");
}

} // namespace

// Makes the list on first use and stores the pointer itself, so the record must outlive the table.
// Names are not checked for duplicates.
int HTRegisterProtocol(const HTProtocol* protocol) {
    if (!protocols)
        protocols = HTList_new();
    HTList_addObject(protocols, const_cast<HTProtocol*>(protocol));
    return 1;
}

void HTAccessInit() {
    HTRegisterProtocol(&HTFTP);
    HTRegisterProtocol(&HTNews);
    HTRegisterProtocol(&HTGopher);
    HTRegisterProtocol(&HTTP);
    HTRegisterProtocol(&HTFile);
    HTRegisterProtocol(&HTTelnet);
    HTRegisterProtocol(&HTTn3270);
    HTRegisterProtocol(&HTRlogin);
}

void HTAccessCleanup() {
    HTList_delete(protocols);
    protocols = nullptr;
    refused = 0;
    cancelled = 0;
}

int HTLoadInProgress() {
    return bLoading;
}

void HTCancelTransfer() {
    // HTLoadDocument sets bTransferingFile before HTLoad sets bLoading, so either one means there
    // is something to cancel. When idle, nothing is marked.
    if (!bLoading && !bTransferingFile)
        return;
    // The flag goes up before the blocking call is broken off, so code that wakes from that call
    // already finds the load cancelled.
    cancelled = 1;
    WSACancelBlockingCall();
}

// Unlike HTCancelTransfer it acts when idle too, since it is the loads still to come that must be
// stopped.
void HTRefuseLoads() {
    refused = 1;
    cancelled = 1;
    WSACancelBlockingCall();
}

int HTTransferCancelled() {
    return cancelled;
}

int HTLoadsRefused() {
    return refused;
}

// Returns 0 with the physical address and the protocol set on the anchor, or a negative status.
// When no protocol matches, the physical address has been set all the same.
int get_physical(const char* addr, HTParentAnchor* anchor) {
    char* physical = HTTranslate(addr);
    if (!physical)
        return HT_FORBIDDEN_BY_RULE;
    HTAnchor_setPhysical(anchor, physical);
    WinFree(physical);
    // The scheme is read from the translated address, not from `addr`, so a rule that maps an
    // address to another scheme also changes the protocol used. An address without a scheme counts
    // as "file".
    char* access = HTParse(HTAnchor_physical(anchor), "file:", WANT_ACCESS);
    const HTProtocol* p = protocolNamed(access);
    WinFree(access);
    if (!p)
        return HT_NO_PROTOCOL;
    HTAnchor_setProtocol(anchor, p);
    return 0;
}

int HTLoad(const char* addr, HTParentAnchor* anchor, HTFormat format_out, HTStream* sink,
           int bOverrideType, const char* szType) {
    if (bLoading) {
        // The running load is further down this stack and cannot go on until
        // this call returns: the new one is refused, the running one untouched.
        OutputDebugString("HTLoad went re-entrant! \r\n");
        return HT_LOAD_REENTRANT;
    }
    bLoading = 1;
    // Forgets a cancellation left from before this load but keeps a standing refusal.
    cancelled = refused;
    HTClearInputStop();
    BeginLoadOutOfMemory();
    int status = anchor ? get_physical(addr, anchor) : HT_NO_PROTOCOL;
    if (status == HT_FORBIDDEN_BY_RULE) {
        status = HTLoadError(sink, 500, "Access forbidden by rule");
    } else if (status >= 0 && cancelled) {
        // After HTRefuseLoads `cancelled` is still 1 here, so the load ends before its protocol
        // routine is entered.
        status = HT_LOAD_CANCELLED;
    } else if (status >= 0) {
        const HTProtocol* p = HTAnchor_protocol(anchor);
        status =
            p->load(HTAnchor_physical(anchor), anchor, format_out, sink, bOverrideType, szType);
    }
    // A load the user left, or whose data could not be kept, has failed
    // whatever its protocol made of the end of its input.
    if (cancelled)
        status = HT_LOAD_CANCELLED;
    endOfLoad();
    return status;
}

int HTLoadDocument(const char* full_address, HTParentAnchor* anchor, HTFormat format_out,
                   HTStream* sink, int bOverrideType, const char* szType) {
    // Tested here as well as in HTLoad, because the lines below would overwrite the file name and
    // the flag that belong to the running load.
    if (bLoading) {
        OutputDebugString("HTLoad went re-entrant! \r\n");
        return 0;
    }
    bTransferingFile = 1;
    char* path = HTParse(full_address, "", WANT_PATH | WANT_PUNCTUATION);
    if (path && szTransferFileName) {
        // Keeps what follows the last slash: "/pub/readme.txt" gives "readme.txt", and a path
        // ending in a slash gives an empty name. Longer names are cut to 79 bytes, leaving room
        // for the final zero.
        const char* slash = std::strrchr(path, '/');
        const char* name = slash ? slash + 1 : path;
        std::size_t n = std::strlen(name);
        if (n > TRANSFER_FILE_NAME_SIZE - 1)
            n = TRANSFER_FILE_NAME_SIZE - 1;
        std::memcpy(szTransferFileName, name, n);
        szTransferFileName[n] = '\0';
    }
    WinFree(path);
    std::string traced = HTTraceAddress(full_address);
    Trace("HTAccess: loading document \"%ls\"\r\n", traced.c_str());

    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    int status = HTLoad(full_address, anchor, format_out, sink, bOverrideType, szType);
    SetCursor(previous);

    if (status == HT_DOCUMENT_LOADED) {
        Trace("HTAccess: `%ls' has been accessed.\r\n", traced.c_str());
        return 1;
    }
    // The empty, re-entrant and cancelled statuses are negative too. They must be told apart
    // before the general `status < 0` test, or each would bring up the failure notice.
    if (status == HT_DOCUMENT_EMPTY) {
        Trace("HTAccess: `%ls' has been accessed, No data left.\r\n", traced.c_str());
        return 0;
    }
    if (status == HT_LOAD_REENTRANT)
        return 0;
    if (status == HT_LOAD_CANCELLED) {
        Trace("HTAccess: `%ls' was cancelled.\r\n", traced.c_str());
        return 0;
    }
    if (status < 0) {
        char text[80];
        wsprintf(text, "HTAccess: Can't access `%ls'\r\n", HTWithoutPassword(full_address).c_str());
        if (format_out && format_out == HTInlineImageFormat()) {
            // An inline image is fetched from inside the paint pass, where a
            // box would run its modal loop in the middle of painting: the
            // placeholder shows the failure and the progress line names it.
            std::size_t n = std::strlen(text);
            while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n'))
                text[--n] = '\0';
            HTGetUpcalls().showProgress(text);
        } else {
            MessageBox(nullptr, text, "Veltra", MB_ICONEXCLAMATION | MB_OK);
        }
        return 0;
    }
    Trace("**** HTAccess: socket or file number returned by obsolete load routine!\n");
    return 0;
}

std::string HTWithoutUserInformation(const char* address) {
    // The second pass takes away the user name the first one keeps.
    return HTWithoutPassword(HTWithoutPassword(address).c_str());
}

std::string HTAddressAsGiven(const char* address) {
    return address ? address : "";
}

HTLoadAddress HTAddressForLoad(const char* address) {
    std::string access = HTParseParts(address, WANT_ACCESS);
    const HTProtocol* p = protocolNamed(access.c_str());
    if (!p)
        return HTLoadAddress(HTAddressAsGiven(address));
    HTAddressRule rule = p->addressForLoad ? p->addressForLoad : HTWithoutUserInformation;
    return HTLoadAddress(rule(address));
}

int HTLoadAbsolute(const char* addr, int bOverrideType, const char* szType) {
    return addr ? HTLoadAbsolute(HTAddressForLoad(addr), bOverrideType, szType) : 0;
}

// A password written in an address serves the login and goes no further:
// the anchor, the page and the trace get the address without it.
int HTLoadAbsolute(const HTLoadAddress& kept, int bOverrideType, const char* szType) {
    HTParentAnchor* anchor = parentOf(kept.c_str());
    if (!anchor)
        return 0;
    return HTLoadDocument(kept.c_str(), anchor, displayFormat(), HTOutputStream, bOverrideType,
                          szType);
}

namespace {

// Stands before a caller's sink during its load, so that the sink is freed
// exactly once: by the load when it gets that far, else afterwards (a load
// that failed before it had a stream stack never frees its sink).
struct SinkGuard : _HTStream {
    HTStream* sink;
    bool freed;
};

HTStream* guardedSink(HTStream* me) {
    return static_cast<SinkGuard*>(me)->sink;
}

// Frees the caller's sink but not the guard, which lives on the stack of HTLoadToStream. The mark
// is set before the call, so a second free does nothing.
void guardFree(HTStream* me) {
    auto* guard = static_cast<SinkGuard*>(me);
    if (!guard->freed) {
        guard->freed = true;
        guard->sink->isa->free(guard->sink);
    }
}

void guardEndDocument(HTStream* me) {
    guardedSink(me)->isa->end_document(guardedSink(me));
}

void guardPutCharacter(HTStream* me, int c) {
    guardedSink(me)->isa->put_character(guardedSink(me), c);
}

void guardPutString(HTStream* me, const char* s) {
    guardedSink(me)->isa->put_string(guardedSink(me), s);
}

void guardPutBlock(HTStream* me, const char* p, int n) {
    guardedSink(me)->isa->put_block(guardedSink(me), p, n);
}

const HTStreamClass HTSinkGuard = {"SinkGuard",       guardFree,      guardEndDocument,
                                   guardPutCharacter, guardPutString, guardPutBlock};

} // namespace

// The sink belongs to this call from the start, so it is freed even when there is no address to
// load.
int HTLoadToStream(const char* addr, int filter, HTStream* sink) {
    if (!addr) {
        if (sink)
            sink->isa->free(sink);
        return 0;
    }
    return HTLoadToStream(HTAddressForLoad(addr), filter, sink);
}

int HTLoadToStream(const HTLoadAddress& kept, int, HTStream* sink) {
    if (!sink)
        return 0;
    HTParentAnchor* anchor = parentOf(kept.c_str());
    SinkGuard guard;
    guard.isa = &HTSinkGuard;
    guard.sink = sink;
    guard.freed = false;
    int result =
        anchor ? HTLoadDocument(kept.c_str(), anchor, displayFormat(), &guard, 0, nullptr) : 0;
    // Does nothing if the load already freed the sink. Otherwise, as after a missing anchor or a
    // re-entrant refusal, this is where it is released.
    guardFree(&guard);
    return result;
}

int HTLoadRelative(const char* relative_name, HTParentAnchor* here) {
    if (!relative_name || !here)
        return 0;
    char* current = HTAnchor_address(here);
    char* copy = nullptr;
    // HTStrip takes a writable text and relative_name is const, so it works on a copy. The copy's
    // own pointer is the one freed below, not the pointer HTStrip returns.
    HTSACopy(&copy, relative_name, "htaccess", __LINE__);
    char* full = HTParse(copy ? HTStrip(copy) : "", current ? current : "",
                         WANT_ACCESS | WANT_HOST | WANT_PATH | WANT_PUNCTUATION);
    int result = full ? HTLoadAbsolute(full, 0, nullptr) : 0;
    WinFree(full);
    WinFree(copy);
    WinFree(current);
    return result;
}

// The characters that stand unchanged in a search address.
static bool isAcceptable(unsigned char c) {
    return isAsciiAlnum(c) || c == '*' || c == '-' || c == '.' || c == '@' || c == '_';
}

// Trims the keywords, escapes them and puts them after the address of `here` as a query. " c++ faq
// " becomes "c%2B%2B+faq": the outer blanks go, each plus sign turns into its hex code and the
// inner blank into a plus. Returns what the view's load returns, or 0 when no address could be
// built.
int HTSearch(const char* keywords, HTParentAnchor* here) {
    if (!keywords || !here)
        return 0;
    char* address = HTAnchor_address(here);
    if (!address)
        return 0;
    std::size_t len = std::strlen(keywords);
    // In the worst case every byte becomes a percent sign and two digits, hence three times the
    // length, plus the final zero.
    char* escaped =
        static_cast<char*>(WinMalloc(static_cast<DWORD>(3 * len + 1), "htaccess", __LINE__));
    if (!escaped) {
        TraceOutOfMemory("htaccess", "HTSearch");
        WinFree(address);
        return 0;
    }
    // Bytes are read unsigned so that the shift below stays inside the digit table: 0xE9 gives
    // indexes 14 and 9, "%E9", where a signed char could give a negative index.
    const auto* p = reinterpret_cast<const unsigned char*>(keywords);
    const unsigned char* end = p + len;
    while (p < end && isC0ControlOrSpace(*p))
        ++p;
    // Stops at `p`, so keywords made only of blanks leave an empty range and an empty query.
    while (end > p && isC0ControlOrSpace(end[-1]))
        --end;
    static const char hex[] = "0123456789ABCDEF";
    char* q = escaped;
    for (; p < end; ++p) {
        if (isC0ControlOrSpace(*p)) {
            *q++ = '+';
        } else if (*p < 0x7F && isAcceptable(*p)) {
            *q++ = static_cast<char>(*p);
        } else {
            *q++ = '%';
            *q++ = hex[*p >> 4];
            *q++ = hex[*p & 15];
        }
    }
    *q = '\0';

    if (char* question = std::strchr(address, '?'))
        *question = '\0';
    std::string query = std::string(address) + "?" + escaped;
    char* full = HTParse(HTStrip(query.data()), address,
                         WANT_ACCESS | WANT_HOST | WANT_PATH | WANT_PUNCTUATION);
    int result = full ? HTGetUpcalls().loadInView(full) : 0;
    WinFree(full);
    WinFree(escaped);
    WinFree(address);
    return result;
}
