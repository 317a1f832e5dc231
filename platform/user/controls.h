// Controls: static texts, edit fields, push buttons, list boxes and combo
// boxes, each a child window standing for a native Qt widget. A control tells
// its parent what happens to it with WM_COMMAND: the control's id in the low
// word, the notification code in the high word and the control's handle as
// the long parameter (a button click is BN_CLICKED, 0, so it reads as the
// command of the control's id).
#pragma once

#include "platform/user/resource.h"
#include "platform/user/wnd.h"

class QWidget;

// Notification codes.
constexpr UINT BN_CLICKED = 0;
constexpr UINT LBN_SELCHANGE = 1;
constexpr UINT LBN_DBLCLK = 2;
constexpr UINT EN_CHANGE = 0x0300;
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT CBN_EDITCHANGE = 5;

constexpr int LB_ERR = -1;
constexpr int LB_ERRSPACE = -2;
constexpr int CB_ERR = -1;
constexpr int CB_ERRSPACE = -2;

inline constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) {
    return static_cast<WPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}

// What every control shares: made as a child of `pParentWnd` at `rect` (in
// the parent's client pixels) with the control's style bits.
class CControlWnd : public CWnd {
  public:
    // Enter and Escape go to the parent, which presses its default button or
    // cancels.
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    // Enables or disables the control; returns whether it was disabled.
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;

  protected:
    CControlWnd() = default;
    // Makes the window around `widget`, which it then owns.
    BOOL CreateControl(QWidget* widget, DWORD dwStyle, const CRect& rect, CWnd* pParentWnd,
                       UINT nID);
};

class CStatic : public CControlWnd {
  public:
    BOOL Create(LPCSTR lpszText, DWORD dwStyle, const CRect& rect, CWnd* pParentWnd,
                UINT nID = 0xFFFF);
};

// An edit field: one line, or with ES_MULTILINE several lines, where Enter
// starts a new line (its text has "\r\n" line ends, as the old platform's
// multi-line fields give them; a lone CR or LF given to it is one line end).
// Positions are byte positions of the text; the selection calls work on
// one-line fields only.
class CEdit : public CControlWnd {
  public:
    BOOL Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID);
    // The selection, start and end (end is past the last selected byte);
    // both at the caret when nothing is selected.
    void GetSel(int& nStartChar, int& nEndChar) const;
    // nStartChar -1 removes the selection and leaves the caret.
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    void ReplaceSel(LPCSTR lpszNewText);
    // Copies the selection to the clipboard (nothing when none).
    void Copy();
    void SetReadOnly(BOOL bReadOnly = TRUE);
    void LimitText(int nChars = 0);

  private:
    BOOL createMultiLine(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID);
};

class CButton : public CControlWnd {
  public:
    BOOL Create(LPCSTR lpszCaption, DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID);
    // Presses the button: its parent gets the click.
    void Click();
};

// A list of strings, one selectable line.
class CListBox : public CControlWnd {
  public:
    BOOL Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID);
    int GetCount() const;
    // Appends, or with LBS_SORT inserts in order; returns the line's index.
    int AddString(LPCSTR lpszItem);
    // The first line after nStartAfter (-1: from the top, wrapping round)
    // whose text is `lpszFind`, case aside; LB_ERR when none is.
    int FindStringExact(int nStartAfter, LPCSTR lpszFind) const;
    void ResetContent();
    // LB_ERR when no line is selected.
    int GetCurSel() const;
    // -1 selects nothing; LB_ERR for a line out of range.
    int SetCurSel(int nSelect);
    // The line's text; LB_ERR for a line out of range.
    int GetText(int nIndex, CString& rString) const;
};

// An edit field with a drop-down list.
class CComboBox : public CControlWnd {
  public:
    BOOL Create(DWORD dwStyle, const CRect& rect, CWnd* pParentWnd, UINT nID);
    int GetCount() const;
    // Appends at the end (the list is not sorted); the index, or CB_ERR /
    // CB_ERRSPACE when refused.
    int AddString(LPCSTR lpszString);
    // nIndex -1 appends.
    int InsertString(int nIndex, LPCSTR lpszString);
    int GetLBText(int nIndex, CString& rString) const;
    BOOL GetExtendedUI() const;
    int SetExtendedUI(BOOL bExtended = TRUE);
    int GetCurSel() const;
    int SetCurSel(int nSelect);
};

namespace platform {

// Dialog units to pixels for a template's font: horizontal units are a
// quarter of the font's average character width, vertical units an eighth
// of its height.
CRect DialogUnitsToPixels(const CRect& units, int pointSize, const char* faceName);
// Makes the controls of `dialog` as children of `parent`; FALSE when one
// fails. A control without an id gets id 0xFFFF.
BOOL CreateTemplateControls(CWnd* parent, const DialogTemplate& dialog);
// Makes `control`, an object without a window, stand for the control `nID`
// that CreateTemplateControls made in `parent`; the object the template made
// for it goes. FALSE when there is no such control or it is bound already.
BOOL AttachTemplateControl(CWnd* parent, int nID, CControlWnd& control);

// The background and text colours of dialogs, dialog bars and message boxes
// (light grey and black until CWinApp::SetDialogBkColor changes them).
void SetDialogColors(COLORREF bk, COLORREF text);
COLORREF DialogBkColor();
COLORREF DialogTextColor();
// Gives a Qt widget (a dialog, a message box, a static text) those colours.
void ApplyDialogColors(QWidget* widget);

} // namespace platform
