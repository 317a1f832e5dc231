/*
 * Lets the user pick a file to open or save and keeps the path for the name and extension getters.
 * DoModal repeats askPath until the dialog is cancelled or the path needs no further question.
 * askPath describes the dialog in a modal request and hands showReal to platform::RunModal as the
 * way to show it. The path is stored with its default extension already added, so the overwrite
 * question is about the final name.
 */
#include "platform/commdlg/filedlg.h"

#include <QFileDialog>
#include <QStringList>

#include "platform/kernel/codepage.h"
#include "platform/kernel/files.h"
#include "platform/user/hwnd.h"
#include "platform/user/msgbox.h"
#include "platform/user/wnd.h"

namespace {

// "Text (*.htm)|*.htm;*.html|All Files (*.*)|*.*||" as Qt's name filters;
// "*.*" matches every name, as it did.
QStringList qtFilters(const std::string& filter) {
    // Cut at each bar, the example above gives four parts and an empty fifth, left by the closing
    // second bar.
    QStringList parts;
    std::string part;
    for (char c : filter) {
        if (c == '|') {
            parts << platform::AnsiToQString(part.c_str());
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts << platform::AnsiToQString(part.c_str());
    QStringList out;
    // Takes description and patterns in pairs. The empty fifth part has no partner, so the loop
    // ends there; an empty description ends it too.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString patterns = parts[i + 1];
        // Qt separates patterns by spaces: "*.htm;*.html" becomes "*.htm *.html".
        patterns.replace(';', ' ');
        patterns.replace("*.*", "*");
        out << parts[i] + " (" + patterns + ")";
    }
    return out;
}

} // namespace

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName,
                         DWORD dwFlags, LPCSTR lpszFilter, CWnd* pParentWnd)
    : m_bOpenFileDialog(bOpenFileDialog), m_strDefExt(lpszDefExt), m_strFileName(lpszFileName),
      m_strFilter(lpszFilter), m_pParentWnd(pParentWnd) {
    m_ofn.Flags = dwFlags;
}

// Fills `chosen` on IDOK and leaves it as it was on IDCANCEL.
int CFileDialog::showReal(std::string& chosen) const {
    platform::EnsureGuiApplication();
    QWidget* owner = m_pParentWnd ? platform::WidgetOf(m_pParentWnd->m_hWnd) : nullptr;
    QFileDialog dialog(owner);
    dialog.setWindowTitle(platform::AnsiToQString(m_ofn.lpstrTitle    ? m_ofn.lpstrTitle
                                                  : m_bOpenFileDialog ? "Open"
                                                                      : "Save As"));
    dialog.setAcceptMode(m_bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // A save must accept a name that does not exist yet; an open must not.
    dialog.setFileMode(m_bOpenFileDialog ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The question before replacing a file is asked by DoModal, for every
    // answer, the test's too.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (m_ofn.Flags & OFN_HIDEREADONLY)
        dialog.setOption(QFileDialog::ReadOnly, false);
    QStringList filters = qtFilters(m_strFilter.c_str());
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (m_ofn.lpstrInitialDir)
        dialog.setDirectory(platform::AnsiToQString(m_ofn.lpstrInitialDir));
    if (!m_strFileName.IsEmpty())
        dialog.selectFile(platform::AnsiToQString(m_strFileName.c_str()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return IDCANCEL;
    chosen = platform::QStringToAnsi(dialog.selectedFiles().first());
    return IDOK;
}

int CFileDialog::DoModal() {
    for (;;) {
        int result = askPath();
        if (result != IDOK || !mustConfirm())
            return result;
        // No goes back to the dialog, as the overwrite prompt did.
        std::string text =
            std::string(m_strPath.c_str()) + " already exists.\nDo you want to replace it?";
        if (MessageBox(m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr, text.c_str(),
                       m_ofn.lpstrTitle ? m_ofn.lpstrTitle : "Save As",
                       MB_YESNO | MB_ICONEXCLAMATION) == IDYES)
            return IDOK;
    }
}

// Reads m_strPath, so it must follow a successful askPath. Mode 0 asks whether the file exists,
// not whether it can be written.
bool CFileDialog::mustConfirm() const {
    return !m_bOpenFileDialog && (m_ofn.Flags & OFN_OVERWRITEPROMPT) &&
           _access(m_strPath.c_str(), 0) == 0;
}

int CFileDialog::askPath() {
    platform::ModalRequest request;
    request.kind = m_bOpenFileDialog ? "FileOpen" : "FileSave";
    request.owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    request.caption = m_ofn.lpstrTitle ? m_ofn.lpstrTitle : m_bOpenFileDialog ? "Open" : "Save As";
    request.text = m_strFileName.c_str();
    request.detail = m_strFilter.c_str();
    request.style = m_ofn.Flags;
    std::string chosen;
    int result = platform::RunModal(request, [&] { return showReal(chosen); });
    // showReal fills `chosen`; when it did not run, the path comes from the request's answer.
    if (result == IDOK && chosen.empty())
        chosen = request.answer;
    // An OK without a path chose nothing.
    if (result != IDOK || chosen.empty()) {
        // Cleared so that the getters do not return the path of an earlier round.
        m_strPath.Empty();
        return IDCANCEL;
    }
    // An extension set in m_ofn goes before the one given to the constructor.
    std::string ext = m_ofn.lpstrDefExt ? m_ofn.lpstrDefExt : m_strDefExt.c_str();
    std::size_t slash = chosen.find_last_of('/');
    std::size_t dot = chosen.find_last_of('.');
    // A dot counts as an extension only after the last slash. With "htm", "/a.b/page" has its dot
    // at 2 and its slash at 4, so it becomes "/a.b/page.htm", while "page.txt" stays as it is.
    if (!ext.empty() && (dot == std::string::npos || (slash != std::string::npos && dot < slash)))
        chosen += "." + ext;
    m_strPath = chosen.c_str();
    return IDOK;
}

CString CFileDialog::GetFileName() const {
    // Without a slash this is -1, and Mid(0) gives the whole path.
    int slash = m_strPath.ReverseFind('/');
    return m_strPath.Mid(slash + 1);
}

CString CFileDialog::GetFileExt() const {
    // Searches the name alone, so a dot in a folder's name is not taken for an extension;
    // "a.tar.gz" gives "gz".
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}
