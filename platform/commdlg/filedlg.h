// The open-file and save-file dialogs. Each passes through platform::RunModal
// (kind "FileOpen" or "FileSave", caption the dialog's title, text the
// initial file name, detail the filter, style the OFN_ flags), so a test's
// responder answers it: IDOK with the chosen path set in the request's
// `answer`, or IDCANCEL.
#pragma once

#include <string>

#include "platform/base/cstring.h"
#include "platform/base/object.h"

class CWnd;

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

struct OPENFILENAME {
    DWORD Flags = 0;
    LPCSTR lpstrTitle = nullptr;
    LPCSTR lpstrInitialDir = nullptr;
    LPCSTR lpstrDefExt = nullptr;
};

class CFileDialog : public CObject {
  public:
    // `lpszFilter`: pairs of description and patterns, each ended by '|',
    // the whole ended by a second '|', as "All Files (*.*)|*.*||".
    explicit CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr,
                         LPCSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                         LPCSTR lpszFilter = nullptr, CWnd* pParentWnd = nullptr);

    // IDOK once a path was chosen (with the default extension added to a
    // name that has none), else IDCANCEL. With OFN_OVERWRITEPROMPT a save
    // dialog asks before an existing file is chosen (a message box, Yes/No,
    // captioned as the dialog); No shows the dialog again.
    virtual int DoModal();
    CString GetPathName() const { return m_strPath; }
    // The name with its extension, without the folder.
    CString GetFileName() const;
    CString GetFileExt() const;

    OPENFILENAME m_ofn;

  private:
    int showReal(std::string& chosen) const;
    // One round of the dialog: IDOK with m_strPath set, or IDCANCEL.
    int askPath();
    // A save dialog that asks before replacing, on a file that exists.
    bool mustConfirm() const;

    BOOL m_bOpenFileDialog;
    CString m_strDefExt;
    CString m_strFileName;
    CString m_strFilter;
    CWnd* m_pParentWnd;
    CString m_strPath;
};
