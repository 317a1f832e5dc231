// The font dialog, modal through the layer's gate: the request has kind
// "ChooseFont" and `subject` points at the CFontDialog, whose m_lf a test's
// responder may change before it answers IDOK or IDCANCEL. Without a
// responder the dialog shows the system's font chooser.
#pragma once

#include "platform/framework/dialog.h"
#include "platform/gdi/gdi.h"

constexpr DWORD CF_SCREENFONTS = 0x00000001;
constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;
constexpr DWORD CF_EFFECTS = 0x00000100;

struct CHOOSEFONT {
    DWORD lStructSize = sizeof(CHOOSEFONT);
    HWND hwndOwner = nullptr;
    LOGFONT* lpLogFont = nullptr;
    int iPointSize = 0;
    DWORD Flags = 0;
    COLORREF rgbColors = 0;
};

class CFontDialog : public CDialog {
  public:
    // Starts from *lplfInitial when given; dwFlags CF_SCREENFONTS and
    // CF_EFFECTS (strike-out, underline, colour).
    explicit CFontDialog(LOGFONT* lplfInitial = nullptr,
                         DWORD dwFlags = CF_EFFECTS | CF_SCREENFONTS, CDC* pdcPrinter = nullptr,
                         CWnd* pParentWnd = nullptr);
    int DoModal() override;
    // The chosen font.
    void GetCurrentFont(LOGFONT* lplf) const;
    CString GetFaceName() const;
    int GetSize() const; // tenths of a point

    CHOOSEFONT m_cf;
    LOGFONT m_lf;
};
