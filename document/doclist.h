// The document cache: it owns every document a fetch builds, most recently
// used first, bounded by a count or by memory as wveltra.ini says.
#pragma once

#include "document/winvedoc.h"
#include "platform/base/coblist.h"

class CDocObj : public CObject {
  public:
    ~CDocObj() override = default;
    CWinveltrDoc* m_this = nullptr;
    // The free memory when entered, until the size is fixed; then the size.
    DWORD dwSize = 0;
    int m_bSized = 0; // 1 once dwSize holds the document's size
};

extern CObList theDocList;

CWinveltrDoc* getNewDocument();
int AddToDocList(CWinveltrDoc* doc);
CWinveltrDoc* getLastNewDocument();
CWinveltrDoc* SearchForDocument(const char* address, int bReShuffle);
int SearchAndDestroy(const char* address, CWinveltrDoc* keep);
void MakeDocListEmpty();
void SatisfyCaching();
void ShowDocList();

// The document the view shows: never evicted.
void SetShownDocument(CWinveltrDoc* doc);
// A fetch starts: getLastNewDocument answers only for a document entered
// from now on.
void BeginFetch();
// The build of `doc` has ended: its size is fixed now.
void DocumentBuilt(CWinveltrDoc* doc);
// The fetch failed: the partial document it entered leaves the cache.
void FetchFailed();
