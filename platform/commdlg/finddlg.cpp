/*
 * Runs a find dialog that stays open beside its owner and reports to it by message. Create fills
 * the FINDREPLACE block and builds the window from a template registered on first use. Find Next
 * and Cancel set one flag in that block and send its address to the owner, which gets the dialog
 * back through GetNotifier and asks it for the text and flags. The constructor and destructor keep
 * the table behind GetNotifier in step with the living dialogs.
 */
#include "platform/commdlg/finddlg.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/framework/winapp.h"
#include "platform/testing/finddialog.h"

namespace {

// The layer's own dialog templates use ids from 0xEF00.
constexpr UINT kFindTemplate = 0xEF00;

// Registers the template once; later dialogs find it there and reuse it.
void registerFindTemplate() {
    if (platform::FindDialogTemplate(kFindTemplate))
        return;
    DialogTemplate t{"Find",
                     30,
                     30,
                     236,
                     44,
                     WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME,
                     8,
                     "MS Sans Serif",
                     {
                         {ControlKind::Static, "Find what:", -1, 4, 8, 42, 8, WS_VISIBLE | SS_LEFT},
                         {ControlKind::Edit, "", static_cast<int>(IDC_FIND_WHAT), 48, 6, 128, 12,
                          WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
                         {ControlKind::Button, "Find Next", static_cast<int>(IDC_FIND_NEXT), 182, 5,
                          50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
                         {ControlKind::Button, "Cancel", static_cast<int>(IDC_FIND_CANCEL), 182, 23,
                          50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
                     }};
    platform::AddDialogTemplate(kFindTemplate, std::move(t));
}

// Maps the address of a dialog's m_fr to the dialog. Being a local static, the map is made on
// first use.
std::unordered_map<const FINDREPLACE*, CFindReplaceDialog*>& notifiers() {
    static std::unordered_map<const FINDREPLACE*, CFindReplaceDialog*> map;
    return map;
}

} // namespace

UINT RegisterWindowMessage(LPCSTR lpString) {
    static std::vector<std::string> names;
    if (!lpString || !*lpString)
        return 0;
    // The number is 0xC000 plus the string's place in the list, so the first string gets 0xC000
    // and the second 0xC001. Names are never removed, which keeps numbers already given out valid.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == lpString)
            return 0xC000 + static_cast<UINT>(i);
    // 0x4000 names use up 0xC000 to 0xFFFF; after that a new name gets 0, as a null or empty one
    // does.
    if (names.size() >= 0x4000)
        return 0;
    names.emplace_back(lpString);
    return 0xC000 + static_cast<UINT>(names.size() - 1);
}

CFindReplaceDialog::CFindReplaceDialog() {
    m_fr.lpstrFindWhat = findWhat_;
    m_fr.wFindWhatLen = sizeof findWhat_;
    // Registered under the address that the notifications carry as their long parameter.
    notifiers()[&m_fr] = this;
}

CFindReplaceDialog::~CFindReplaceDialog() {
    notifiers().erase(&m_fr);
}

BOOL CFindReplaceDialog::Create(BOOL bFindDialogOnly, LPCSTR lpszFindWhat, LPCSTR lpszReplaceWith,
                                DWORD dwFlags, CWnd* pParentWnd) {
    (void)lpszReplaceWith;
    // Replacing is not offered, and a dialog that already has a window is not created again.
    if (!bFindDialogOnly || m_hWnd)
        return FALSE;
    registerFindTemplate();
    owner_ = pParentWnd ? pParentWnd : AfxGetMainWnd();
    // The buffer is zeroed and at most 127 characters are copied, so a longer text is cut and
    // still ends in a zero.
    std::memset(findWhat_, 0, sizeof findWhat_);
    if (lpszFindWhat)
        std::strncpy(findWhat_, lpszFindWhat, sizeof findWhat_ - 1);
    // The mask drops FR_FINDNEXT and FR_DIALOGTERM, so a new dialog reports neither event before
    // the user acts.
    m_fr.Flags = dwFlags & (FR_DOWN | FR_WHOLEWORD | FR_MATCHCASE | FR_HIDEUPDOWN |
                            FR_HIDEMATCHCASE | FR_HIDEWHOLEWORD);
    m_fr.hwndOwner = owner_ ? owner_->GetSafeHwnd() : nullptr;
    m_fr.lpstrFindWhat = findWhat_;
    m_fr.wFindWhatLen = sizeof findWhat_;
    if (!CDialog::Create(kFindTemplate, owner_))
        return FALSE;
    if (CWnd* edit = GetDlgItem(IDC_FIND_WHAT)) {
        edit->SetWindowText(findWhat_);
        if (auto* e = dynamic_cast<CEdit*>(edit)) {
            // Selects the whole text, so typing replaces the old search.
            e->SetSel(0, -1);
            e->SetFocus();
        }
    }
    return TRUE;
}

// Compares addresses without reading through `lParam`, so a value that belongs to no living dialog
// gives null.
CFindReplaceDialog* CFindReplaceDialog::GetNotifier(LPARAM lParam) {
    auto it = notifiers().find(reinterpret_cast<const FINDREPLACE*>(lParam));
    return it == notifiers().end() ? nullptr : it->second;
}

CString CFindReplaceDialog::GetFindString() const {
    return CString(findWhat_);
}

// The template has no control for direction, case or whole words, so those flags stay as Create
// took them unless m_fr is changed from outside.
BOOL CFindReplaceDialog::SearchDown() const {
    return (m_fr.Flags & FR_DOWN) != 0;
}

BOOL CFindReplaceDialog::FindNext() const {
    return (m_fr.Flags & FR_FINDNEXT) != 0;
}

BOOL CFindReplaceDialog::MatchCase() const {
    return (m_fr.Flags & FR_MATCHCASE) != 0;
}

BOOL CFindReplaceDialog::MatchWholeWord() const {
    return (m_fr.Flags & FR_WHOLEWORD) != 0;
}

BOOL CFindReplaceDialog::IsTerminating() const {
    return (m_fr.Flags & FR_DIALOGTERM) != 0;
}

void CFindReplaceDialog::OnOK() {
    // Read at the press of the button, so GetFindString gives the current text while the owner
    // handles the message.
    if (CWnd* edit = GetDlgItem(IDC_FIND_WHAT))
        edit->GetWindowText(findWhat_, sizeof findWhat_);
    // One event flag is cleared as the other is set, so the owner never sees both.
    m_fr.Flags = (m_fr.Flags & ~FR_DIALOGTERM) | FR_FINDNEXT;
    static const UINT message = RegisterWindowMessage("commdlg_FindReplace");
    if (CWnd* owner = CWnd::FromHandle(m_fr.hwndOwner))
        owner->SendMessage(message, 0, reinterpret_cast<LPARAM>(&m_fr));
}

void CFindReplaceDialog::OnCancel() {
    m_fr.Flags = (m_fr.Flags & ~FR_FINDNEXT) | FR_DIALOGTERM;
    static const UINT message = RegisterWindowMessage("commdlg_FindReplace");
    if (CWnd* owner = CWnd::FromHandle(m_fr.hwndOwner))
        owner->SendMessage(message, 0, reinterpret_cast<LPARAM>(&m_fr));
    // Comes after the message, because the owner may still question the dialog while handling it.
    // Destroying the window leads to PostNcDestroy, so no member may be used past this point.
    DestroyWindow();
}

void CFindReplaceDialog::PostNcDestroy() {
    // The destructor also takes the dialog out of the GetNotifier table.
    delete this;
}
