// A loaded page: its anchor, title, address and height, and its three chains
// of display objects (the page, the personal annotation links, the group
// annotation links), with the builder methods that fill them.
#pragma once

#include <cstddef>

#include "document/htstyle.h"
#include "document/imagetable.h"
#include "library/htanchor.h"
#include "library/htext.h"
#include "platform/base/cstring.h"
#include "platform/base/geometry.h"
#include "platform/framework/document.h"
#include "platform/gdi/gdi.h"

constexpr int OBJ_TEXT = 0;
constexpr int OBJ_IMAGE = 2;
constexpr WORD ATTR_BOLD = 1;
constexpr WORD ATTR_ITALIC = 2;
constexpr int OBJLIST_PAGE = 1;
constexpr int OBJLIST_PAN = 2;
constexpr int OBJLIST_GRPAN = 3;
constexpr int UPDATE_RELAYOUT = 1;

// An inline image of a page.
class CMyImage : public CObject {
  public:
    CMyImage();
    CMyImage(const char* addr, int align, HTParentAnchor* anch, int ismap);
    ~CMyImage() override;
    CMyImage(const CMyImage&) = delete;
    CMyImage& operator=(const CMyImage&) = delete;

    int bLoaded = 0;
    int m_retry = 0;
    int width = 0;
    int height = 0;
    CPalette* pPal = nullptr; // owned
    BYTE* data = nullptr;     // owned, from WinMalloc
    int align_top = 0;
    CString m_Addr;
    HTParentAnchor* anchor = nullptr;
    HBITMAP m_hBitmap = nullptr; // owned
    int m_ismap = 0;
};

// Where the display objects of one document come from: blocks of slots
// handed out in turn, and slots given back kept for reuse, so that a page of
// many objects takes few allocations and is deleted by a walk over memory
// laid out in order. The blocks go with the pool.
class CObjectPool {
  public:
    CObjectPool() = default;
    ~CObjectPool();
    CObjectPool(const CObjectPool&) = delete;
    CObjectPool& operator=(const CObjectPool&) = delete;

    // A slot of `size` bytes (always the same size), or null.
    void* Take(std::size_t size);
    void Give(void* slot);

  private:
    struct Block {
        Block* next;
    };
    Block* blocks_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    void* given_ = nullptr; // slots given back, each naming the next
};

// One display object: a run of text or one inline image.
class CHyperTextObj : public CObject {
  public:
    CHyperTextObj() = default;
    // An object on its own, or one from a document's pool (null when there
    // is no memory). Either counts its size in the held memory, as every
    // framework object does, and `delete` gives it back where it came from.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, CObjectPool& pool) noexcept;
    static void operator delete(void* p, std::size_t size);
    static void operator delete(void* p, CObjectPool& pool) noexcept;
    // Deleting the head of a chain deletes the whole chain, without recursion.
    ~CHyperTextObj() override;
    CHyperTextObj(const CHyperTextObj&) = delete;
    CHyperTextObj& operator=(const CHyperTextObj&) = delete;

    CString* GetString() const { return m_Text; }
    void AppendString(const char* strAppend);
    void AppendChar(char cAppend);
    // Appends the `n` bytes at `p`.
    void AppendChars(const char* p, int n);
    void EmptyString();
    BOOL isAllWhiteSpace() const;
    CHyperTextObj* Next() const { return m_next; }
    void setNext(CHyperTextObj* chtoNew);
    void setParagraph() { m_paraBreak = 1; }
    BOOL hasParaBreak() const { return m_paraBreak; }
    void setLineBreak() { m_lineBreak = 1; }
    BOOL hasLineBreak() const { return m_lineBreak; }
    void setHR() { m_HR = 1; }
    BOOL hasHR() const { return m_HR; }
    void setStyle(HTStyle* style) { m_style = style; }
    HTStyle* getStyle() const { return m_style; }
    void setAnchor(const char* href);
    CString* getAnchor() const { return m_anchor; }
    void setName(const char* name);

    int iObjectType = OBJ_TEXT;
    CMyImage* m_Image = nullptr; // owned
    CRect m_rect;
    CString* m_AncName = nullptr; // owned
    WORD m_wAttrib = 0;
    int m_ListType = 0;
    int m_ListCnt = 0;
    int m_listIdx = 0;
    int m_DescTitle = 0;
    CString* m_anchor = nullptr; // owned
    CString* m_Text = nullptr;   // owned
    CHyperTextObj* m_next = nullptr;
    HTStyle* m_style = nullptr;
    int m_lineBreak = 0;
    int m_paraBreak = 0;
    int m_HR = 0;
    // What a full layout had in effect where it placed this object, so that a
    // plain repaint starting here draws the lines exactly as it did.
    int m_layStored = 0;
    HTStyle* m_layStyle = nullptr;
    int m_layImageJump = 0;
    int m_layListNum = 1;
};

class CWinveltrDoc : public CDocument {
  public:
    CWinveltrDoc();
    ~CWinveltrDoc() override;
    CWinveltrDoc(const CWinveltrDoc&) = delete;
    CWinveltrDoc& operator=(const CWinveltrDoc&) = delete;

    BOOL OnNewDocument() override;
    void DestroyDocument();

    void beginDoc(HTParentAnchor* anc);
    CString* getTitle() const { return m_title; }
    void setTitle(const char* strTitle);
    CString* getURL() const { return m_url; }
    void setURL(const char* strURL);
    void setIndex() { m_isIndex = 1; }
    CHyperTextObj* GetObjList() const { return m_objList; }
    // The first object of the page chain whose image has a bitmap and the
    // address `addr` (compared without case), by a lookup; null when none.
    CHyperTextObj* FindLoadedImage(const char* addr) const { return m_images.Find(addr); }
    // To be called whenever the image of `obj` may have been given a bitmap.
    void NoteImageBitmap(CHyperTextObj* obj) { m_images.NoteBitmap(obj); }

    // Builder methods.
    void beginAnchor(const char* href, const char* name);
    void endAnchor();
    void setStyle(HTStyle* style);
    void AppendParagraph();
    void AppendLineBreak();
    void AppendHR();
    void AppendImage(const char* addr, int align_top, HTParentAnchor* anch, int ismap);
    void AppendString(const char* strAppend);
    void AppendChar(char cAppend);
    // As AppendChar for each of the `n` bytes at `p`: a run up to the next
    // line end, tab or blank to collapse is appended whole.
    void AppendChars(const char* p, int n);
    void beginBold();
    void endBold();
    void beginItalics();
    void endItalics();
    void BeginList(int iType);
    void EndList(int iType);
    void listIndex(int bDT);

    int m_iUpdateFlags = 0;
    int iDocHeight = 0;
    HTParentAnchor* m_docAnchor = nullptr;
    int m_cLast = ' ';
    CHyperTextObj* m_objList = nullptr;
    int m_iCurrList = OBJLIST_PAGE;
    HText* m_pHtext = nullptr; // owned
    CHyperTextObj* m_currList = nullptr;
    CHyperTextObj* m_panList = nullptr;
    CHyperTextObj* m_grpanList = nullptr;
    CHyperTextObj* m_currObj = nullptr;
    int m_isIndex = 0;
    CString* m_currAnchor = nullptr; // owned copy
    HTStyle* m_currStyle = nullptr;
    CString* m_title = nullptr;
    CString* m_url = nullptr;
    // The page chain's fetched images by address; emptied with the chain.
    CImageTable m_images;
    // 1 once the page would have passed the memory limit: its load has been
    // stopped and the builder takes nothing more.
    int m_bFull = 0;
    // Where the objects of the three chains come from; it outlives them.
    CObjectPool m_objPool;
};

// Calls from the document up into the front end; safe defaults until the
// front end sets them.
struct DocUpcalls {
    // Enters an address in the navigation history (when the main frame exists).
    void (*addToHistory)(const char* url);
    // Appends the personal annotation links of the page at `address` to its
    // document, whose builder is on the annotation chain (the end of an HTML
    // page).
    void (*fetchAnnotationLinks)(const char* address, HText* text);
};
const DocUpcalls& GetDocUpcalls();
// Null members keep their defaults.
void SetDocUpcalls(const DocUpcalls& upcalls);
