// The document cache. Entries are added and moved only at the head; eviction
// takes them from the tail, passing over the document the view shows and the
// one still being built.
#include "document/doclist.h"

#include "library/htparse.h"
#include "library/winutils.h"

#include <cstring>
#include <string>

#include "platform/kernel/debug.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/profile.h"

// Taking an entry off the list does not delete it. A removal meant to last is followed by
// DeleteEntry, while SearchForDocument puts the entry back at the head.
CObList theDocList(10);

namespace {

constexpr const char* kSection = "Document Caching";
// In bytes. Counted for a document still being built, and kept as its size when free memory did
// not drop during the build.
constexpr DWORD kFallbackSize = 10240;

// The entry most recently added or moved to the head.
CDocObj* docObjLastNew = nullptr;
// The entry entered since the last BeginFetch, if any.
CDocObj* docObjFetched = nullptr;
// The entry entered last whose build has not ended yet.
CDocObj* docObjBuilding = nullptr;
// The document the view shows.
CWinveltrDoc* docShown = nullptr;

DWORD FreeMemory() {
    return GetFreeSpace(0);
}

// Turns the free-memory reading taken on entry into the bytes the build took.
void FixSize(CDocObj* obj) {
    // Once sized, dwSize is no longer a free-memory reading, so a second pass would subtract from
    // the wrong thing.
    if (obj->m_bSized)
        return;
    DWORD now = FreeMemory();
    // With 5000000 bytes free on entry and 4200000 now, the size is 800000. If free memory stayed
    // level or rose meanwhile, the unsigned subtraction would give 0 or wrap, hence the fallback.
    obj->dwSize = obj->dwSize > now ? obj->dwSize - now : kFallbackSize;
    obj->m_bSized = 1;
    if (obj == docObjBuilding)
        docObjBuilding = nullptr;
}

// Before sizing, dwSize holds the free memory of the whole system, which would swamp the total.
DWORD CountedSize(const CDocObj* obj) {
    return obj->m_bSized ? obj->dwSize : kFallbackSize;
}

// The null test keeps an entry without a document from matching when no document is shown.
bool Protected(const CDocObj* obj) {
    return obj == docObjBuilding || (obj->m_this && obj->m_this == docShown);
}

// Deletes the entry's document, then the entry; no pointer of the unit is left
// naming either.
void DeleteEntry(CDocObj* obj) {
    if (obj == docObjLastNew)
        docObjLastNew = nullptr;
    if (obj == docObjFetched)
        docObjFetched = nullptr;
    if (obj == docObjBuilding)
        docObjBuilding = nullptr;
    if (obj->m_this && obj->m_this == docShown)
        docShown = nullptr;
    delete obj->m_this;
    delete obj;
}

// Takes the evictable entry nearest the tail off the list; null when none.
CDocObj* RemoveEvictable() {
    POSITION pos = theDocList.GetTailPosition();
    while (pos) {
        // GetPrev moves pos on to the next candidate, so the position of obj itself is saved for
        // RemoveAt.
        POSITION at = pos;
        auto* obj = static_cast<CDocObj*>(theDocList.GetPrev(pos));
        if (obj && !Protected(obj)) {
            theDocList.RemoveAt(at);
            return obj;
        }
    }
    return nullptr;
}

// The comparison is exact, byte for byte: addresses that differ only in case or in a fragment
// count as different.
bool HasAddress(const CDocObj* obj, const char* address) {
    if (!obj || !obj->m_this || !address)
        return false;
    CString* url = obj->m_this->getURL();
    return url && std::strcmp(*url, address) == 0;
}

void EvictByMemory() {
    DWORD total = 0;
    POSITION pos = theDocList.GetHeadPosition();
    while (pos) {
        auto* obj = static_cast<CDocObj*>(theDocList.GetNext(pos));
        if (obj)
            total += CountedSize(obj);
    }
    // The setting is in kilobytes; the default of 2048 gives a limit of 2097152 bytes.
    WORD kb = static_cast<WORD>(GetPrivateProfileInt(kSection, "Memory", 2048, kIniFile));
    DWORD limit = static_cast<DWORD>(kb) * 1024;
    while (total > limit) {
        CDocObj* obj = RemoveEvictable();
        // Only protected entries are left, so the cache stays over its limit rather than looping
        // forever.
        if (!obj)
            break;
        // Subtracted before the entry is deleted, and by the same measure that was summed, so
        // total cannot go below zero.
        total -= CountedSize(obj);
        DeleteEntry(obj);
    }
}

// AddToDocList calls this before the new entry goes in, so n is the count left before the add.
// With Number at 1, a list of two is cut to one if an entry may go, and the add makes it two
// again.
void EvictByCount() {
    int n = static_cast<int>(GetPrivateProfileInt(kSection, "Number", 1, kIniFile));
    int count = theDocList.GetCount();
    while (count != 0 && count > n) {
        CDocObj* obj = RemoveEvictable();
        if (!obj)
            break;
        OutputDebugString("Deleting object to satisfy caching!\r\n");
        DeleteEntry(obj);
        OutputDebugString("List is now...\r\n");
        ShowDocList();
        count = count - 1;
    }
}

} // namespace

// The cache owns the result and may delete it on a later eviction, so callers must not delete it.
CWinveltrDoc* getNewDocument() {
    auto* doc = new CWinveltrDoc;
    if (!AddToDocList(doc)) {
        delete doc;
        return nullptr;
    }
    return doc;
}

int AddToDocList(CWinveltrDoc* doc) {
    if (!doc)
        return 0;
    auto* obj = new CDocObj;
    // Evicting first keeps the memory it frees out of the reading below; otherwise the build would
    // seem to take less than it did.
    SatisfyCaching();
    obj->m_this = doc;
    obj->dwSize = FreeMemory();
    docObjLastNew = obj;
    docObjFetched = obj;
    // Only one entry is guarded as being built; a new one takes the guard from an earlier
    // unfinished one.
    docObjBuilding = obj;
    theDocList.AddHead(obj);
    return 1;
}

CWinveltrDoc* getLastNewDocument() {
    // The two differ after a reshuffling search has moved another entry to the head, or after
    // BeginFetch with nothing entered since.
    if (!docObjLastNew || docObjLastNew != docObjFetched)
        return nullptr;
    FixSize(docObjLastNew);
    return docObjLastNew->m_this;
}

CWinveltrDoc* SearchForDocument(const char* address, int bReShuffle) {
    POSITION pos = theDocList.GetHeadPosition();
    while (pos) {
        POSITION at = pos;
        auto* obj = static_cast<CDocObj*>(theDocList.GetNext(pos));
        if (!HasAddress(obj, address))
            continue;
        if (bReShuffle) {
            // This also makes getLastNewDocument return null unless the entry found is the one
            // just fetched.
            docObjLastNew = obj;
            theDocList.RemoveAt(at);
            theDocList.AddHead(obj);
        }
        return obj->m_this;
    }
    return nullptr;
}

int SearchAndDestroy(const char* address, CWinveltrDoc* keep) {
    POSITION pos = theDocList.GetHeadPosition();
    while (pos) {
        POSITION at = pos;
        auto* obj = static_cast<CDocObj*>(theDocList.GetNext(pos));
        // Passing `keep` lets a reloaded page drop its older copy while the new one, at the same
        // address, stays. At most one entry goes per call.
        if (!HasAddress(obj, address) || obj->m_this == keep)
            continue;
        theDocList.RemoveAt(at);
        DeleteEntry(obj);
        return 1;
    }
    return 0;
}

// Ignores the protection that eviction respects: the shown document and an unfinished one are
// deleted as well.
void MakeDocListEmpty() {
    while (!theDocList.IsEmpty()) {
        auto* obj = static_cast<CDocObj*>(theDocList.RemoveHead());
        if (obj)
            DeleteEntry(obj);
    }
    docShown = nullptr;
}

void SatisfyCaching() {
    char type[64];
    GetPrivateProfileString(kSection, "Type", "Number", type, sizeof type, kIniFile);
    // Only the first letter counts; whatever does not start with M is treated as a limit by
    // number.
    if (type[0] == 'M' || type[0] == 'm')
        EvictByMemory();
    else
        EvictByCount();
}

void ShowDocList() {
    if (theDocList.IsEmpty()) {
        OutputDebugString("The doc list is empty!\r\n");
        return;
    }
    POSITION pos = theDocList.GetHeadPosition();
    while (pos) {
        auto* obj = static_cast<CDocObj*>(theDocList.GetNext(pos));
        if (!obj) {
            OutputDebugString("This docObj is missing from the list!\r\n");
            continue;
        }
        if (!obj->m_this) {
            OutputDebugString("This docObj is empty!\r\n");
            continue;
        }
        if (CString* title = obj->m_this->getTitle())
            OutputDebugString(TraceText(*title).c_str());
        OutputDebugString(":");
        if (CString* url = obj->m_this->getURL())
            OutputDebugString(HTTraceAddress(*url).c_str());
        OutputDebugString("\r\n");
    }
}

void SetShownDocument(CWinveltrDoc* doc) {
    docShown = doc;
}

void BeginFetch() {
    docObjFetched = nullptr;
}

void DocumentBuilt(CWinveltrDoc* doc) {
    if (!doc)
        return;
    POSITION pos = theDocList.GetHeadPosition();
    while (pos) {
        auto* obj = static_cast<CDocObj*>(theDocList.GetNext(pos));
        // Only pointers are compared, so a document that has already left the cache is never
        // touched.
        if (obj && obj->m_this == doc) {
            FixSize(obj);
            return;
        }
    }
}

void FetchFailed() {
    CDocObj* obj = docObjFetched;
    // Cleared first, so a second call for the same fetch does nothing.
    docObjFetched = nullptr;
    // A fetched document that is already on view stays, since deleting it would pull it from under
    // the view.
    if (!obj || (obj->m_this && obj->m_this == docShown))
        return;
    POSITION pos = theDocList.Find(obj);
    if (!pos)
        return;
    theDocList.RemoveAt(pos);
    DeleteEntry(obj);
}
