/*
 * Runs the font chooser and translates between LOGFONT, which callers use, and Qt's font. DoModal
 * passes a request through platform::RunModal; its callback loads m_lf into the chooser and writes
 * the choice back. m_lf is therefore both the input and the result, and it is restored when the
 * answer is not IDOK.
 */
#include "platform/commdlg/fontdlg.h"

#include <QFontDialog>
#include <QFontInfo>
#include <cstdlib>
#include <cstring>

#include "platform/framework/winapp.h"
#include "platform/gdi/qtgdi.h"
#include "platform/kernel/codepage.h"
#include "platform/user/hwnd.h"
#include "platform/user/msgbox.h"

namespace {

// Pixel heights at the screen's 96 dots per inch against tenths of a point.
int tenthsOfPoint(LONG height) {
    // The sign is dropped, in a wider type so that negating the lowest LONG cannot overflow.
    // Adding 48, half of 96, rounds: for -16, (11520 + 48) / 96 gives 120, which is 12 points.
    long long h = height < 0 ? -static_cast<long long>(height) : height;
    return static_cast<int>((h * 720 + 48) / 96);
}

LONG heightOf(double points) {
    // The reverse, rounded to whole pixels: 12 points give 16, returned as -16. In a LOGFONT a
    // negative height measures the characters, not the cell.
    return -static_cast<LONG>(points * 96.0 / 72.0 + 0.5);
}

// A height of 0 names no size, so 16 pixels, or 12 points, are used for it.
QFont toQFont(const LOGFONT& lf) {
    HFONT handle = CreateFontIndirect(&lf);
    QFont font = platform::RealizeFont(handle);
    DeleteObject(handle);
    // The chooser shows sizes in points.
    font.setPointSizeF(tenthsOfPoint(lf.lfHeight ? lf.lfHeight : 16) / 10.0);
    return font;
}

void fromQFont(const QFont& font, LOGFONT& lf) {
    double points = font.pointSizeF();
    // Qt gives -1 here for a font sized in pixels, so the points are worked out from those.
    if (points <= 0)
        points = font.pixelSize() * 72.0 / 96.0;
    lf.lfHeight = heightOf(points);
    lf.lfWidth = 0;
    lf.lfWeight = font.bold() ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = font.italic() ? 1 : 0;
    lf.lfUnderline = font.underline() ? 1 : 0;
    lf.lfStrikeOut = font.strikeOut() ? 1 : 0;
    lf.lfPitchAndFamily = QFontInfo(font).fixedPitch() ? FIXED_PITCH : VARIABLE_PITCH;
    std::string face = platform::QStringToAnsi(font.family());
    // Zeroed first and filled to one below its size, so a long name is cut and still ends in a
    // zero.
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    std::strncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
}

} // namespace

CFontDialog::CFontDialog(LOGFONT* lplfInitial, DWORD dwFlags, CDC* pdcPrinter, CWnd* pParentWnd)
    : CDialog(0, pParentWnd), m_lf{} {
    (void)pdcPrinter;
    if (lplfInitial)
        m_lf = *lplfInitial;
    m_cf.lpLogFont = &m_lf;
    // Without an initial font the flag is not added here, and unless the caller passed it the
    // chooser opens on its own default.
    m_cf.Flags = dwFlags | (lplfInitial ? CF_INITTOLOGFONTSTRUCT : 0);
    m_cf.hwndOwner = pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr;
}

int CFontDialog::DoModal() {
    CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    // m_cf is public, so the pointer and the owner are set again before use.
    m_cf.lpLogFont = &m_lf;
    m_cf.hwndOwner = owner ? owner->GetSafeHwnd() : nullptr;
    platform::ModalRequest request;
    request.kind = "ChooseFont";
    request.owner = m_cf.hwndOwner;
    request.caption = "Font";
    request.subject = this;
    // Cancelled, the font stays what it was.
    LOGFONT before = m_lf;
    int answer = platform::RunModal(request, [this] {
        platform::EnsureGuiApplication();
        QFontDialog chooser(platform::WidgetOf(m_cf.hwndOwner));
        chooser.setWindowTitle(QStringLiteral("Font"));
        platform::ApplyDialogColors(&chooser);
        if (m_cf.Flags & CF_INITTOLOGFONTSTRUCT)
            chooser.setCurrentFont(toQFont(m_lf));
        if (chooser.exec() != QDialog::Accepted)
            return IDCANCEL;
        fromQFont(chooser.selectedFont(), m_lf);
        return IDOK;
    });
    if (answer != IDOK) {
        m_lf = before;
        return IDCANCEL;
    }
    // Worked out after the request, so it also fits a font that a responder put in m_lf. Until a
    // DoModal ends in IDOK, GetSize returns 0.
    m_cf.iPointSize = tenthsOfPoint(m_lf.lfHeight);
    return IDOK;
}

void CFontDialog::GetCurrentFont(LOGFONT* lplf) const {
    if (lplf)
        *lplf = m_lf;
}

CString CFontDialog::GetFaceName() const {
    // The length is bounded by the array, in case the name fills it without a closing zero.
    return CString(m_lf.lfFaceName, static_cast<int>(strnlen(m_lf.lfFaceName, LF_FACESIZE)));
}

int CFontDialog::GetSize() const {
    return m_cf.iPointSize;
}
