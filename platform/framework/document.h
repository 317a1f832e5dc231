// The framework's document base: a command target on the route from its view
// to the frame.
#pragma once

#include "platform/base/cmdtarget.h"
#include "platform/base/cstring.h"

class CDocument : public CCmdTarget {
  public:
    CDocument() = default;
    ~CDocument() override = default;

    // The new-document hook: empties the document; FALSE refuses it.
    virtual BOOL OnNewDocument() {
        DeleteContents();
        SetModifiedFlag(FALSE);
        return TRUE;
    }
    virtual void DeleteContents() {}
    void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }
    BOOL IsModified() const { return m_bModified; }
    const CString& GetTitle() const { return m_strTitle; }
    void SetTitle(LPCSTR title) { m_strTitle = title; }

  private:
    CString m_strTitle;
    BOOL m_bModified = FALSE;
};
