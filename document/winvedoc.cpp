#include "document/winvedoc.h"

#include <cstring>
#include <new>
#include <string>

#include "document/htext.h"
#include "library/htaccess.h"
#include "library/htanchor.h"
#include "library/htformat.h"
#include "library/hthooks.h"
#include "library/htparse.h"
#include "library/winutils.h"
#include "platform/kernel/ascii.h"
#include "platform/kernel/format.h"
#include "platform/kernel/invariant.h"
#include "platform/kernel/memory.h"

namespace {

// 1 while no chain deletion is walking; the objects a walk deletes see 0 and
// leave their successors to the walk.
int iFlag = 1;
// The object the walk is deleting now.
CHyperTextObj* walkDeletes = nullptr;

void noHistory(const char*) {}
void noAnnotationLinks(const char*, HText*) {}

DocUpcalls upcalls{noHistory, noAnnotationLinks};

} // namespace

// ---------------------------------------------------------------------------
// CMyImage

CMyImage::CMyImage() : align_top(1) {}

CMyImage::CMyImage(const char* addr, int align, HTParentAnchor* anch, int ismap)
    : m_retry(3), align_top(align), m_Addr(addr), anchor(anch), m_ismap(ismap) {}

CMyImage::~CMyImage() {
    delete pPal;
    pPal = nullptr;
    WinFree(data);
    data = nullptr;
    if (m_hBitmap) {
        DeleteObject(m_hBitmap);
        m_hBitmap = nullptr;
    }
}

// ---------------------------------------------------------------------------
// CObjectPool

namespace {

// Each object's memory begins with a header naming its pool (null for an
// object on its own), so that delete finds where it goes back to.
struct alignas(16) ObjectHeader {
    CObjectPool* pool;
};
constexpr std::size_t kHeader = sizeof(ObjectHeader);
constexpr std::size_t kSlotsPerBlock = 256;

std::size_t slotSize(std::size_t size) {
    return kHeader + (size + 15) / 16 * 16;
}

ObjectHeader* headerOf(void* p) {
    return reinterpret_cast<ObjectHeader*>(static_cast<char*>(p) - kHeader);
}

} // namespace

CObjectPool::~CObjectPool() {
    while (Block* b = blocks_) {
        blocks_ = b->next;
        ::operator delete(b);
    }
}

void* CObjectPool::Take(std::size_t size) {
    if (given_) {
        void* slot = given_;
        given_ = *static_cast<void**>(slot);
        return slot;
    }
    std::size_t slot = slotSize(size);
    if (!next_ || static_cast<std::size_t>(end_ - next_) < slot) {
        std::size_t bytes = kHeader + kSlotsPerBlock * slot;
        auto* b = static_cast<Block*>(::operator new(bytes, std::nothrow));
        if (!b)
            return nullptr;
        b->next = blocks_;
        blocks_ = b;
        next_ = reinterpret_cast<char*>(b) + kHeader;
        end_ = reinterpret_cast<char*>(b) + bytes;
    }
    void* taken = next_;
    next_ += slot;
    return taken;
}

void CObjectPool::Give(void* slot) {
    *static_cast<void**>(slot) = given_;
    given_ = slot;
}

// ---------------------------------------------------------------------------
// CHyperTextObj

void* CHyperTextObj::operator new(std::size_t size) {
    auto* header = static_cast<ObjectHeader*>(::operator new(kHeader + size));
    header->pool = nullptr;
    platform::NoteHeldBytes(static_cast<long long>(size));
    return reinterpret_cast<char*>(header) + kHeader;
}

void* CHyperTextObj::operator new(std::size_t size, CObjectPool& pool) noexcept {
    auto* header = static_cast<ObjectHeader*>(pool.Take(size));
    if (!header)
        return nullptr;
    header->pool = &pool;
    platform::NoteHeldBytes(static_cast<long long>(size));
    return reinterpret_cast<char*>(header) + kHeader;
}

void CHyperTextObj::operator delete(void* p, std::size_t size) {
    if (!p)
        return;
    platform::NoteHeldBytes(-static_cast<long long>(size));
    ObjectHeader* header = headerOf(p);
    if (header->pool)
        header->pool->Give(header);
    else
        ::operator delete(header);
}

// Only for a constructor that throws, which this one never does.
void CHyperTextObj::operator delete(void* p, CObjectPool& pool) noexcept {
    if (p)
        pool.Give(headerOf(p));
}

CHyperTextObj::~CHyperTextObj() {
    delete m_Text;
    delete m_Image;
    delete m_anchor;
    delete m_AncName;
    if (iFlag != 1) {
        // Chain deletions never nest: while a walk runs, only the objects it
        // deletes go. Another chain deleted now would lose its successors.
        VELTRA_ASSERT(this == walkDeletes);
        return;
    }
    iFlag = 0;
    CHyperTextObj* obj = m_next;
    while (obj) {
        CHyperTextObj* next = obj->m_next;
        walkDeletes = obj;
        delete obj;
        obj = next;
    }
    walkDeletes = nullptr;
    m_next = nullptr;
    iFlag = 1;
}

void CHyperTextObj::AppendString(const char* strAppend) {
    if (!strAppend)
        return;
    if (!m_Text)
        m_Text = new (std::nothrow) CString(strAppend);
    else
        *m_Text += strAppend;
}

void CHyperTextObj::AppendChar(char cAppend) {
    if (!m_Text)
        m_Text = new (std::nothrow) CString();
    if (m_Text)
        *m_Text += cAppend;
}

void CHyperTextObj::AppendChars(const char* p, int n) {
    if (!m_Text)
        m_Text = new (std::nothrow) CString();
    if (m_Text)
        m_Text->Append(p, n);
}

void CHyperTextObj::EmptyString() {
    delete m_Text;
    m_Text = nullptr;
}

BOOL CHyperTextObj::isAllWhiteSpace() const {
    if (!m_Text)
        return TRUE;
    for (int i = 0; i < m_Text->GetLength(); i++)
        if (!isSpaceTabLfOrCr(m_Text->GetAt(i)))
            return FALSE;
    return TRUE;
}

void CHyperTextObj::setNext(CHyperTextObj* chtoNew) {
    if (chtoNew)
        m_next = chtoNew;
}

void CHyperTextObj::setAnchor(const char* href) {
    if (href && m_anchor && *m_anchor == href)
        return; // the link it has already
    delete m_anchor;
    m_anchor = href ? new CString(href) : nullptr;
}

void CHyperTextObj::setName(const char* name) {
    if (!name)
        return;
    delete m_AncName;
    m_AncName = new CString(name);
}

// ---------------------------------------------------------------------------
// CWinveltrDoc

namespace {

// How the builder found the object a change applies to.
enum class Opened {
    Stayed,   // the current object held nothing, or the chain was just started
    Released, // the current object held only blanks, which were let go
    Created,  // a new object follows the one that held content
    Refused,  // the page is full: nothing changes
};

constexpr const char* kUnit = "winvedoc";

// The page has reached the memory limit, or an allocation failed: one
// out-of-memory line, its load stops, and the page takes nothing more.
void pageFull(CWinveltrDoc& d, const char* what) {
    if (d.m_bFull)
        return;
    d.m_bFull = 1;
    TraceOutOfMemory(kUnit, what);
    HTStopInput(HT_MEMORY_LIMIT);
}

// Whether the memory left can take `bytes` more.
bool canHold(std::size_t bytes) {
    return platform::CanHold(bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(bytes));
}

// Whether the page may take `bytes` more without passing the memory limit.
bool roomFor(CWinveltrDoc& d, std::size_t bytes, const char* what) {
    if (d.m_bFull)
        return false;
    if (canHold(bytes))
        return true;
    pageFull(d, what);
    return false;
}

// The bytes that appending `n` characters to the object's text may newly
// take: nothing while the text has room, else the grown text (a string
// doubles its room).
std::size_t growthOf(const CHyperTextObj* obj, std::size_t n) {
    const CString* text = obj->m_Text;
    std::size_t length = text ? static_cast<std::size_t>(text->GetLength()) : 0;
    std::size_t room = text ? static_cast<std::size_t>(text->GetAllocLength()) : 0;
    if (length + n <= room)
        return 0;
    std::size_t grown = 2 * room > length + n ? 2 * room : length + n;
    return grown + 1;
}

// A new display object, or null when the page is full.
CHyperTextObj* newObject(CWinveltrDoc& d) {
    if (!roomFor(d, sizeof(CHyperTextObj), "new object"))
        return nullptr;
    auto* obj = new (d.m_objPool) CHyperTextObj();
    if (!obj)
        pageFull(d, "new object");
    return obj;
}

void setCurrAnchor(CWinveltrDoc& d, const CString* href) {
    delete d.m_currAnchor;
    d.m_currAnchor = href ? new CString(*href) : nullptr;
}

void deleteChain(CHyperTextObj*& head) {
    delete head;
    head = nullptr;
}

void deleteChains(CWinveltrDoc& d) {
    d.m_images.Clear();
    deleteChain(d.m_objList);
    deleteChain(d.m_panList);
    deleteChain(d.m_grpanList);
    d.m_currList = nullptr;
    d.m_currObj = nullptr;
}

void freeHandle(CWinveltrDoc& d) {
    HText_free(d.m_pHtext);
    d.m_pHtext = nullptr;
}

CHyperTextObj*& selectedChain(CWinveltrDoc& d) {
    switch (d.m_iCurrList) {
    case OBJLIST_PAN:
        return d.m_panList;
    case OBJLIST_GRPAN:
        return d.m_grpanList;
    default:
        return d.m_objList;
    }
}

CHyperTextObj* lastOf(CHyperTextObj* obj) {
    while (obj->m_next)
        obj = obj->m_next;
    return obj;
}

// The length of the run at `p` (at most `n` bytes) that AppendChar would
// add to the current object's text byte by byte, changing nothing else: it
// stops before a line end, a tab in a free-format style and a blank that
// follows a blank there.
int plainRun(const CWinveltrDoc& d, const char* p, int n) {
    if (!d.m_currStyle)
        return n;
    bool free = d.m_currStyle->freeFormat == 1;
    int last = d.m_cLast;
    int i = 0;
    for (; i < n; ++i) {
        char c = p[i];
        if (c == '\n' || (free && (c == '\t' || (c == ' ' && last == ' '))))
            break;
        last = static_cast<unsigned char>(c);
    }
    return i;
}

// Makes sure there is a chain being built and that m_currObj is its last
// object; false when the page is full and has no chain to build.
bool startChain(CWinveltrDoc& d) {
    if (d.m_currList && d.m_currObj && !d.m_currObj->m_next)
        return true;
    if (!d.m_currList) {
        CHyperTextObj*& head = selectedChain(d);
        if (!head)
            head = newObject(d);
        if (!head)
            return false;
        d.m_currList = head;
        // An object kept from another chain would take this chain's content.
        VELTRA_ASSERT(!d.m_currObj || d.m_currObj == lastOf(d.m_currList));
    }
    if (!d.m_currObj)
        d.m_currObj = lastOf(d.m_currList);
    // The current object is the last of the chain: new objects are linked
    // behind it, so one with a successor would cut the chain.
    VELTRA_ASSERT(!d.m_currObj->m_next);
    return true;
}

// Links a new object after m_currObj and makes it m_currObj; null when the
// page is full.
CHyperTextObj* appendObject(CWinveltrDoc& d, bool copyListType) {
    CHyperTextObj* before = d.m_currObj;
    CHyperTextObj* obj = newObject(d);
    if (!obj)
        return nullptr;
    obj->m_wAttrib = before->m_wAttrib;
    obj->m_ListCnt = before->m_ListCnt;
    if (copyListType)
        obj->m_ListType = before->m_ListType;
    before->setNext(obj);
    d.m_currObj = obj;
    return obj;
}

// Finds the object the next change applies to. Breaks, rules, style changes
// and list events let go of an object that holds only blanks and reuse it;
// for links, bold, italics and images such an object is content, so the
// blank between two of them stays.
// `before` receives the object a new one follows.
Opened openCurrentObject(CWinveltrDoc& d, bool releaseBlanks, bool copyListType,
                         CHyperTextObj** before = nullptr) {
    if (d.m_bFull || !startChain(d))
        return Opened::Refused;
    CHyperTextObj* obj = d.m_currObj;
    if (before)
        *before = obj;
    if (!obj->m_Text && !obj->m_Image)
        return Opened::Stayed;
    if (releaseBlanks && !obj->m_Image && obj->isAllWhiteSpace()) {
        obj->EmptyString();
        return Opened::Released;
    }
    return appendObject(d, copyListType) ? Opened::Created : Opened::Refused;
}

void addSpace(CHyperTextObj* obj, int space) {
    if (space == SPACE_PARAGRAPH_BREAK)
        obj->setParagraph();
    else if (space == SPACE_LINE_BREAK)
        obj->setLineBreak();
}

// A new object carries the space after the styled object it follows.
void carryBreak(CHyperTextObj* before, CHyperTextObj* obj) {
    if (before->m_style)
        addSpace(obj, before->m_style->spaceAfter);
}

void currentLink(CWinveltrDoc& d) {
    d.m_currObj->setAnchor(d.m_currAnchor ? d.m_currAnchor->c_str() : nullptr);
}

// Opens the object a style or an image goes into; a new one carries the
// space after the styled object it follows.
Opened openCarryingBreak(CWinveltrDoc& d, bool releaseBlanks) {
    CHyperTextObj* before = nullptr;
    Opened how = openCurrentObject(d, releaseBlanks, true, &before);
    if (how == Opened::Created)
        carryBreak(before, d.m_currObj);
    return how;
}

// Opens the object a break or a rule goes into, gives it the current link
// and lets `mark` set the break or the rule on it; what follows starts as
// after a blank.
void appendBreak(CWinveltrDoc& d, void (CHyperTextObj::*mark)()) {
    if (openCurrentObject(d, true, true) == Opened::Refused)
        return;
    currentLink(d);
    (d.m_currObj->*mark)();
    d.m_cLast = ' ';
}

// Opens the object a list event goes into; a new one gets the current style
// and link. False when the page is full.
bool openListObject(CWinveltrDoc& d) {
    Opened how = openCurrentObject(d, true, false);
    if (how == Opened::Refused)
        return false;
    if (how == Opened::Created) {
        d.m_currObj->setStyle(d.m_currStyle);
        currentLink(d);
    }
    return true;
}

// Links a new object for the text that follows an image (or a line end),
// with the current style and link; false when the page is full.
bool openTextObject(CWinveltrDoc& d) {
    CHyperTextObj* obj = appendObject(d, true);
    if (!obj)
        return false;
    obj->setStyle(d.m_currStyle);
    currentLink(d);
    return true;
}

void setAttrib(CWinveltrDoc& d, WORD bit, bool on) {
    if (openCurrentObject(d, false, true) == Opened::Refused)
        return;
    d.m_currObj->setStyle(d.m_currStyle);
    if (on)
        d.m_currObj->m_wAttrib |= bit;
    else
        d.m_currObj->m_wAttrib &= static_cast<WORD>(~bit);
    currentLink(d);
}

} // namespace

CWinveltrDoc::CWinveltrDoc() = default;

CWinveltrDoc::~CWinveltrDoc() {
    deleteChains(*this);
    freeHandle(*this);
    setCurrAnchor(*this, nullptr);
    delete m_title;
    m_title = nullptr;
    delete m_url;
    m_url = nullptr;
}

BOOL CWinveltrDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument())
        return 0;
    deleteChains(*this);
    freeHandle(*this);
    m_iUpdateFlags = 3;
    return 1;
}

void CWinveltrDoc::DestroyDocument() {
    deleteChains(*this);
    freeHandle(*this);
    HTAnchor_delete(m_docAnchor);
    m_docAnchor = nullptr;
    setCurrAnchor(*this, nullptr);
    m_currStyle = nullptr;
    m_iUpdateFlags = 3;
}

void CWinveltrDoc::beginDoc(HTParentAnchor* anc) {
    setCurrAnchor(*this, nullptr);
    m_currStyle = HTStyleNamed(styleSheet, "Normal");
    m_docAnchor = anc;
    m_iUpdateFlags = 3;
    m_iCurrList = OBJLIST_PAGE;
}

void CWinveltrDoc::setTitle(const char* strTitle) {
    if (!m_title)
        m_title = new CString();
    *m_title = strTitle;
}

void CWinveltrDoc::setURL(const char* strURL) {
    delete m_url;
    m_url = strURL ? new CString(strURL) : nullptr;
    if (strURL)
        upcalls.addToHistory(strURL);
}

void CWinveltrDoc::beginAnchor(const char* href, const char* name) {
    // The address as traced is a new string: built only for the line.
    if (WWW_TraceFlag)
        TraceOutput("beginAnchor(\"%ls\")\r\n", HTTraceAddress(href).c_str());
    if (openCurrentObject(*this, false, true) == Opened::Refused)
        return;
    if (href)
        m_currObj->setAnchor(href);
    setCurrAnchor(*this, m_currObj->getAnchor());
    if (name)
        m_currObj->setName(name);
}

void CWinveltrDoc::endAnchor() {
    Trace("endAnchor()\r\n");
    if (openCurrentObject(*this, false, true) == Opened::Refused)
        return;
    m_currObj->setAnchor(nullptr);
    setCurrAnchor(*this, nullptr);
}

void CWinveltrDoc::setStyle(HTStyle* style) {
    if (WWW_TraceFlag) {
        char line[80];
        wsprintf(line, "setStyle(\"%ls\")\r\n", style ? style->name : nullptr);
        TraceOutput("%ls", line);
    }
    Opened how = openCarryingBreak(*this, true);
    if (how == Opened::Refused)
        return;
    if (how == Opened::Stayed && m_currStyle)
        addSpace(m_currObj, m_currStyle->spaceAfter);
    m_currObj->setStyle(style);
    currentLink(*this);
    if (style)
        addSpace(m_currObj, style->spaceBefore);
    m_currStyle = style;
    m_cLast = ' ';
}

void CWinveltrDoc::AppendParagraph() {
    Trace("AppendParagraph()\r\n");
    appendBreak(*this, &CHyperTextObj::setParagraph);
}

void CWinveltrDoc::AppendLineBreak() {
    Trace("AppendLineBreak()\r\n");
    appendBreak(*this, &CHyperTextObj::setLineBreak);
}

void CWinveltrDoc::AppendHR() {
    appendBreak(*this, &CHyperTextObj::setHR);
}

void CWinveltrDoc::AppendImage(const char* addr, int align_top, HTParentAnchor* anch, int ismap) {
    Trace("AppendImage()\r\n");
    if (openCarryingBreak(*this, false) == Opened::Refused)
        return;
    CMyImage* image = roomFor(*this, sizeof(CMyImage), "AppendImage")
                          ? new (std::nothrow) CMyImage(addr, align_top, anch, ismap)
                          : nullptr;
    if (!image) {
        pageFull(*this, "AppendImage");
        return;
    }
    m_currObj->setStyle(m_currStyle);
    m_currObj->iObjectType = OBJ_IMAGE;
    m_currObj->m_Image = image;
    if (m_currList == m_objList)
        m_images.AddImage(m_currObj);
    currentLink(*this);
}

void CWinveltrDoc::AppendString(const char* strAppend) {
    Trace("AppendString()\r\n");
    if (m_bFull || !startChain(*this))
        return;
    if (!m_currObj->m_Image)
        currentLink(*this);
    else if (!openTextObject(*this))
        return;
    std::size_t n = strAppend ? std::strlen(strAppend) : 0;
    if (roomFor(*this, growthOf(m_currObj, n), "AppendString"))
        m_currObj->AppendString(strAppend);
}

void CWinveltrDoc::AppendChar(char cAppend) {
    if (m_currStyle && m_currStyle->freeFormat == 1) {
        // A tab separates words as a blank does.
        if (cAppend == '\t')
            cAppend = ' ';
        if (cAppend == ' ' && m_cLast == ' ')
            return;
    }
    // A line feed that reaches the document (literal text: in free-format
    // styles, that of LISTING) ends the line in every style; it is never a
    // character of the text.
    bool lineEnd = m_currStyle && cAppend == '\n';
    m_cLast = static_cast<unsigned char>(cAppend);
    if (m_bFull || !startChain(*this))
        return;
    if ((m_currObj->m_Image || lineEnd) && !openTextObject(*this))
        return;
    if (lineEnd)
        m_currObj->setLineBreak();
    else if (std::size_t growth = growthOf(m_currObj, 1);
             growth == 0 || roomFor(*this, growth, "AppendChar"))
        m_currObj->AppendChar(cAppend);
}

void CWinveltrDoc::AppendChars(const char* p, int n) {
    int i = 0;
    while (i < n && !m_bFull) {
        int run = plainRun(*this, p + i, n - i);
        if (run < 2 || !startChain(*this)) {
            AppendChar(p[i++]);
            continue;
        }
        if (m_currObj->m_Image && !openTextObject(*this))
            return;
        // One check for the run; where memory is too short for it, the bytes
        // go one by one, as far as each finds room.
        std::size_t growth = growthOf(m_currObj, static_cast<std::size_t>(run));
        if (growth != 0 && !canHold(growth)) {
            for (int end = i + run; i < end && !m_bFull; ++i)
                AppendChar(p[i]);
            continue;
        }
        m_currObj->AppendChars(p + i, run);
        m_cLast = static_cast<unsigned char>(p[i + run - 1]);
        i += run;
    }
}

void CWinveltrDoc::beginBold() {
    setAttrib(*this, ATTR_BOLD, true);
}

void CWinveltrDoc::endBold() {
    setAttrib(*this, ATTR_BOLD, false);
}

void CWinveltrDoc::beginItalics() {
    setAttrib(*this, ATTR_ITALIC, true);
}

void CWinveltrDoc::endItalics() {
    setAttrib(*this, ATTR_ITALIC, false);
}

void CWinveltrDoc::BeginList(int iType) {
    if (!openListObject(*this))
        return;
    m_currObj->setLineBreak();
    m_currObj->m_ListType = iType;
    m_currObj->m_ListCnt++;
    m_cLast = ' ';
}

void CWinveltrDoc::EndList(int iType) {
    if (!openListObject(*this))
        return;
    m_currObj->setLineBreak();
    m_currObj->m_ListType = iType;
    if (m_currObj->m_ListCnt > 0)
        m_currObj->m_ListCnt--;
    if (m_currObj->m_ListCnt == 0)
        m_currObj->setParagraph();
    m_cLast = ' ';
}

void CWinveltrDoc::listIndex(int bDT) {
    Opened how = openCurrentObject(*this, true, true);
    if (how == Opened::Refused)
        return;
    if (how == Opened::Created)
        currentLink(*this);
    m_currObj->setLineBreak();
    m_currObj->m_listIdx = 1;
    m_currObj->m_DescTitle = bDT;
    m_cLast = ' ';
}

const DocUpcalls& GetDocUpcalls() {
    return upcalls;
}

static_assert(HTHookCount<DocUpcalls>() == 2, "a new hook needs its default in upcalls");

void SetDocUpcalls(const DocUpcalls& hooks) {
    HTMergeHooks(upcalls, hooks);
}
