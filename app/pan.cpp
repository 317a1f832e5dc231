// The personal annotation store: the table, the log and the annotation
// files, and the links at the end of a page.
#include "app/pan.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/mainfrm.h"
#include "app/panformat.h"
#include "app/testing.h"
#include "document/htext.h"
#include "document/htstyle.h"
#include "document/winvedoc.h"
#include "library/htfile.h"
#include "library/winutils.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/dirsearch.h"
#include "platform/kernel/files.h"
#include "platform/kernel/format.h"
#include "platform/kernel/invariant.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/profile.h"
#include "view/winvevw.h"

namespace {

constexpr int kBuckets = 100;
// The limit of annotations for one page. ve_new_pan refuses the next one, and the log is parsed
// with the same limit, so a line read back fits the array.
constexpr int kMaxIds = 20;
// The largest log read back; a longer file is no log of this store.
constexpr std::size_t kMaxLogBytes = 64u << 20;
// An annotation file is read up to its date line.
constexpr int kHeadingLines = 5;

// One page and the ids of its annotations, of which the first num_pans are valid. The entry and
// its href are two separate WinMalloc blocks, both owned by the table.
struct entry {
    char* href;
    int num_pans;
    int an[kMaxIds];
    entry* next;
};

struct bucket {
    entry* head;
    int count;
};

bucket hash_table[kBuckets];
int max_pan_id = 0;
std::string cached_global_pan_fname;
bool setUp = false;
// The log found at set-up could not be read as a log: it is moved aside
// before a new log takes its name.
bool logUnread = false;
// The most names tried for a log moved aside.
constexpr int kMaxKeptLogs = 1000;

// The whole "Directory" setting, however long.
std::string panDirectory() {
    std::vector<char> dir(256);
    for (;;) {
        DWORD n = GetPrivateProfileString("Annotations", "Directory", "c:\\veltra\\annotate",
                                          dir.data(), static_cast<DWORD>(dir.size()), kIniFile);
        if (n + 1 < dir.size())
            return std::string(dir.data(), n);
        dir.resize(dir.size() * 2);
    }
}

// Id 7 in directory "c:\veltra\annotate" gives "c:\veltra\annotate\PAN-7.htm".
std::string panFileName(const std::string& dir, int id) {
    return dir + "\\PAN-" + std::to_string(id) + ".htm";
}

// Does not look for an entry with the same address, and index must be hash_url(url), or
// fetch_entry will search another chain. The table changes only after both allocations have
// succeeded.
entry* new_entry(int index, const char* url) {
    auto* e = static_cast<entry*>(WinMalloc(sizeof(entry), "pan", __LINE__));
    std::size_t len = std::strlen(url);
    char* href =
        e ? static_cast<char*>(WinMalloc(static_cast<DWORD>(len + 1), "pan", __LINE__)) : nullptr;
    if (!href) {
        WinFree(e);
        TraceOutOfMemory("pan", "new_entry");
        return nullptr;
    }
    std::memcpy(href, url, len + 1);
    *e = entry{href, 0, {}, hash_table[index].head};
    // The entry already points to the old head, so the chain stays whole when the new entry takes
    // its place at the front.
    hash_table[index].head = e;
    hash_table[index].count++;
    return e;
}

entry* fetch_entry(const char* url) {
    // A null address is looked up as an empty one; hash_url puts both into bucket 0.
    for (entry* e = hash_table[hash_url(url)].head; e; e = e->next)
        if (std::strcmp(e->href, url ? url : "") == 0)
            return e;
    return nullptr;
}

void add_an_to_entry(entry* e, int id) {
    // A full entry takes no further id. ve_new_pan tests for this before it writes a file, so no
    // written file loses its id here.
    if (e->num_pans < kMaxIds)
        e->an[e->num_pans++] = id;
    VELTRA_ASSERT(e->num_pans <= kMaxIds);
}

// Whether `dir` names a folder: an empty setting does not.
bool directoryUsable(const std::string& dir) {
    return !platform::PosixPath(dir.c_str()).empty();
}

void ensure_pan_directory_exists(const std::string& dir) {
    if (!directoryUsable(dir))
        return;
    struct _stat st;
    if (_stat(dir.c_str(), &st) != 0)
        _mkdir(dir.c_str());
}

// Reads the file into `out`, whole, or up to its `lines`-th line end when
// `lines` is above 0; false when it cannot be opened or read or holds more
// than kMaxLogBytes.
bool readText(const std::string& path, std::string& out, int lines = 0) {
    out.clear();
    HFILE h = _lopen(path.c_str(), OF_READ);
    if (h == HFILE_ERROR)
        return false;
    bool ok = true;
    int seen = 0;
    char chunk[4096];
    for (;;) {
        UINT n = _lread(h, chunk, sizeof chunk);
        // The failure value is a huge number when unsigned, so it must be caught before n is used
        // as a length.
        if (n == static_cast<UINT>(HFILE_ERROR)) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        out.append(chunk, n);
        if (out.size() > kMaxLogBytes) {
            ok = false;
            break;
        }
        if (lines > 0) {
            // Line ends are counted over the whole chunk, so the text may run past the line asked
            // for.
            for (UINT i = 0; i < n; ++i)
                seen += chunk[i] == '\n';
            if (seen >= lines)
                break;
        }
    }
    _lclose(h);
    return ok;
}

bool writeAll(HFILE h, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        UINT part = left > 0x10000 ? 0x10000u : static_cast<UINT>(left);
        UINT n = _lwrite(h, p, part);
        // A short write counts as failure here; the remainder is not tried again.
        if (n != part)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

void removeFile(const std::string& path) {
    std::remove(platform::PosixPath(path.c_str()).c_str());
}

// Ids continue above every annotation file already in the directory, so a
// lost log never leads to a file written over.
void raiseAboveFiles(const std::string& dir) {
    find_t ft;
    std::string pattern = dir + "\\*.*";
    for (unsigned r = _dos_findfirst(pattern.c_str(), _A_NORMAL, &ft); r == 0;
         r = _dos_findnext(&ft)) {
        // Gaps are not filled: with files 3 and 9 present, the next id is at least 10.
        int id = PanFileId(ft.name.c_str());
        if (id > max_pan_id)
            max_pan_id = id;
    }
}

// Reads the log into the table. True when it was read, or when there is no
// log to read (no file, or an empty one); false when a file is there that
// could not be read as a log, or not whole.
bool readLog(const char* filename) {
    struct _stat st;
    if (!filename || _stat(filename, &st) != 0 || st.st_size == 0)
        return true;
    std::string text;
    if (!readText(filename, text))
        return false;
    std::vector<PanLogLine> lines;
    int highest = 0;
    if (!ParsePanLog(text, kMaxIds, lines, highest))
        return false;
    for (const PanLogLine& line : lines) {
        entry* e = new_entry(hash_url(line.address.c_str()), line.address.c_str());
        if (!e)
            return false;
        for (int id : line.ids)
            add_an_to_entry(e, id);
    }
    if (highest > max_pan_id)
        max_pan_id = highest;
    return true;
}

// Moves the unread log to the first free name "LOG.<n>" beside it; the
// name it now has goes to `keptAs`. True when it was moved or is gone.
bool keepUnreadLog(std::string* keptAs) {
    struct _stat st;
    if (_stat(cached_global_pan_fname.c_str(), &st) != 0) {
        logUnread = false;
        return true;
    }
    for (int n = 1; n <= kMaxKeptLogs; ++n) {
        std::string kept = cached_global_pan_fname + "." + std::to_string(n);
        if (platform::MoveToNewName(cached_global_pan_fname.c_str(), kept.c_str())) {
            logUnread = false;
            if (keptAs)
                *keptAs = platform::PosixPath(kept.c_str());
            return true;
        }
        if (_stat(kept.c_str(), &st) != 0)
            return false;
    }
    return false;
}

// Goes through each chain from its head, while reading the log puts each line at the head, so a
// write followed by a read reverses the order within a chain.
std::vector<PanLogLine> tableLines() {
    std::vector<PanLogLine> lines;
    for (const bucket& b : hash_table)
        for (entry* e = b.head; e; e = e->next)
            lines.push_back({e->href, std::vector<int>(e->an, e->an + e->num_pans)});
    return lines;
}

} // namespace

// Adds up ten characters, each chosen by the sum so far, so long addresses cost no more rounds
// than short ones. For "ab" each round picks position 1, the 'b' of value 98; the sum 980 gives
// bucket 80.
int hash_url(const char* url) {
    if (!url || !*url)
        return 0;
    int len = static_cast<int>(std::strlen(url));
    long long v = 0;
    for (int i = 0; i < 10; ++i) {
        long long p = (i * v + 7) % len;
        // Bytes above 127 count as negative, so the sum can fall below zero and its remainder with
        // it; adding len brings the position back into the string.
        if (p < 0)
            p += len;
        v += static_cast<signed char>(url[p]);
    }
    int index = static_cast<int>(v % kBuckets);
    return index < 0 ? index + kBuckets : index;
}

// Empties the chains without freeing their entries, so it may run only while the table holds none;
// PanResetForTests is the one that frees.
int ve_init_pan() {
    for (bucket& b : hash_table)
        b = bucket{nullptr, 0};
    return 1;
}

bool PanDirectoryUsable() {
    return directoryUsable(panDirectory());
}

void ve_read_pan_file(const char* filename) {
    logUnread = !readLog(filename);
}

int ve_setup_pan_list() {
    if (setUp)
        return 1;
    std::string dir = panDirectory();
    if (!directoryUsable(dir))
        return 1;
    setUp = true;
    ve_init_pan();
    cached_global_pan_fname = dir + "\\LOG";
    ve_read_pan_file(cached_global_pan_fname.c_str());
    raiseAboveFiles(dir);
    return 1;
}

int ve_write_pan_list(std::string* keptAs) {
    ve_setup_pan_list();
    if (!setUp)
        return 0;
    ensure_pan_directory_exists(panDirectory());
    std::string fresh = cached_global_pan_fname + ".new";
    HFILE h = _lcreat(fresh.c_str(), 0);
    if (h == HFILE_ERROR)
        return 0;
    bool ok = writeAll(h, FormatPanLog(tableLines())) && platform::FlushFile(h);
    ok = _lclose(h) == 0 && ok;
    if (ok && logUnread)
        ok = keepUnreadLog(keptAs);
    if (ok && platform::ReplaceFile(fresh.c_str(), cached_global_pan_fname.c_str()))
        return 1;
    removeFile(fresh);
    return 0;
}

int ve_write_pan(int id, const char* title, const char* author, const char* text) {
    std::string date = platform::LocalTimeText();
    std::string dir = panDirectory();
    if (!directoryUsable(dir))
        return 0;
    ensure_pan_directory_exists(dir);
    std::string name = panFileName(dir, id);
    HFILE h = platform::CreateNewFile(name.c_str());
    if (h == HFILE_ERROR)
        return 0;
    bool ok = writeAll(
        h, FormatPanFile(title ? title : "", author ? author : "", date, text ? text : ""));
    ok = _lclose(h) == 0 && ok;
    if (!ok)
        removeFile(name);
    return ok ? 1 : 0;
}

int ve_new_pan(const char* url, const char* title, const char* author, const char* text) {
    ve_setup_pan_list();
    if (!setUp)
        return 0;
    if (!url)
        url = "";
    entry* e = fetch_entry(url);
    if ((e && e->num_pans >= kMaxIds) || max_pan_id >= kMaxPanId)
        return 0;
    int id = max_pan_id + 1;
    // The id is used up even when its file cannot be written: a file of that
    // name may be there.
    max_pan_id = id;
    if (!title || !*title)
        title = "Annotation with no title";
    if (!author || !*author)
        author = "No author name";
    if (!e && !(e = new_entry(hash_url(url), url)))
        return 0;
    if (!ve_write_pan(id, title, author, text))
        return 0;
    add_an_to_entry(e, id);
    ve_insert_pan_into_screen(url);
    return 1;
}

void ve_insert_pan_into_screen(const char* url) {
    CMainFrame* frame = MainFrame();
    CWinveltrDoc* doc = frame ? frame->ActiveDoc() : nullptr;
    if (!doc)
        return;
    delete doc->m_panList;
    doc->m_panList = nullptr;
    // The current list and object are reset together with the chain, so no pointer to the deleted
    // objects is left in them when the links are fetched anew.
    doc->m_iCurrList = OBJLIST_PAN;
    doc->m_currList = nullptr;
    doc->m_currObj = nullptr;
    // The hot spots may point into the chain just deleted: they go, and the
    // next paint lays the page out again.
    if (CWinveltrView* view = frame->ActiveView()) {
        view->m_hotspotList.MakeListEmpty();
        view->m_imageList.MakeListEmpty();
        view->ForceRecalc();
    }
    ve_fetch_pan_links(url, doc->m_pHtext);
    frame->Invalidate(TRUE);
    frame->UpdateWindow();
    // The frame's repaint leaves its children alone: the view is repainted
    // too, which lays the page and its links out again.
    if (CWinveltrView* view = frame->ActiveView()) {
        view->Invalidate(TRUE);
        view->UpdateWindow();
    }
}

void ve_fetch_pan_links(const char* url, HText* text) {
    ve_setup_pan_list();
    if (!setUp)
        return;
    std::string dir = panDirectory();
    entry* e = fetch_entry(url);
    if (!e || e->num_pans == 0)
        return;
    HText_setStyle(text, HText_styleNamed("Heading2"));
    HText_beginAppend(text);
    HText_appendText(text, "Personal Annotations");
    HText_setStyle(text, HText_styleNamed("Normal"));
    HText_beginList(text, LIST_BULLETED);
    for (int i = 0; i < e->num_pans; ++i) {
        std::string name = panFileName(dir, e->an[i]);
        std::string head;
        PanHeading heading;
        if (!readText(name, head, kHeadingLines) || !ParsePanFile(head, heading))
            continue;
        char* address = WWW_nameOfFile(platform::PosixPath(name.c_str()).c_str());
        HText_listIndex(text, 0);
        HText_beginAnchor(text, address ? address : "", nullptr);
        HText_appendText(text, heading.title.c_str());
        HText_appendText(text, ("(" + heading.date + ")").c_str());
        HText_endAnchor(text);
        WinFree(address);
    }
    HText_endList(text, LIST_BULLETED);
}

void PanResetForTests() {
    for (bucket& b : hash_table) {
        while (entry* e = b.head) {
            b.head = e->next;
            WinFree(e->href);
            WinFree(e);
        }
        b.count = 0;
    }
    max_pan_id = 0;
    cached_global_pan_fname.clear();
    setUp = false;
    logUnread = false;
}

std::vector<int> PanIdsForTests(const char* url) {
    // Looks at the table as it stands, without setting the store up first.
    entry* e = fetch_entry(url);
    return e ? std::vector<int>(e->an, e->an + e->num_pans) : std::vector<int>();
}

int PanHighestIdForTests() {
    return max_pan_id;
}
