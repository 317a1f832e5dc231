// The print and print-setup dialogs, modal through the layer's gate: the
// request has kind "Print" (or "PrintSetup"), `detail` names the printer the
// job goes to ("PDF file" when no printer is set up) and `subject` points at
// the CPrintDialog, whose m_pd a test's responder may change (a page range)
// before it answers IDOK or IDCANCEL. When the job goes to a PDF file, an
// `answer` the responder sets names that file. Without a responder the
// dialogs show the system's print and page set-up dialogs.
#pragma once

#include <string>

#include "platform/framework/dialog.h"

constexpr DWORD PD_ALLPAGES = 0x00000000;
constexpr DWORD PD_PAGENUMS = 0x00000002;
constexpr DWORD PD_PRINTSETUP = 0x00000040;

struct PRINTDLG {
    DWORD Flags = PD_ALLPAGES;
    UINT nFromPage = 1;
    UINT nToPage = 1;
    UINT nMinPage = 1;
    UINT nMaxPage = 0xFFFF;
    UINT nCopies = 1;
};

class CPrintDialog : public CDialog {
  public:
    explicit CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags = PD_ALLPAGES,
                          CWnd* pParentWnd = nullptr);
    int DoModal() override;
    BOOL PrintAll() const { return (m_pd.Flags & PD_PAGENUMS) == 0; }
    UINT GetFromPage() const { return m_pd.nFromPage; }
    UINT GetToPage() const { return m_pd.nToPage; }
    // The printer's name, or "PDF file".
    CString GetDeviceName() const;

    PRINTDLG m_pd;
};

namespace platform {

// Where the application's printer sends its output when no printer is set
// up: this PDF file (made when a job starts). Empty keeps the default,
// "veltra.pdf" in the home directory.
void SetPrintFileName(const std::string& path);
std::string PrintFileName();

} // namespace platform
