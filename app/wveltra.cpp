/*
 * Runs the browser from start-up to shut-down and carries out its window-independent commands. The
 * constructor ties command ids to handlers, InitInstance builds the main window and may load a
 * home page, and ExitInstance releases what the session gathered. Font commands go through OnFont,
 * which finds the style and its defaults, to setFont, which runs the dialog, swaps the font and
 * stores the choice. The group annotation option lives in bit 0 of the global wFlags, set from the
 * profile at start-up and flipped by the menu.
 */
#include "app/wveltra.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/history.h"
#include "app/mainfrm.h"
#include "app/upcalls.h"
#include "document/doclist.h"
#include "document/winvedoc.h"
#include "library/htaccess.h"
#include "library/htinit.h"
#include "library/winutils.h"
#include "platform/commdlg/fontdlg.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/profile.h"
#include "platform/user/msgbox.h"
#include "platform/winsock/winsock.h"
#include "resources/resource.h"
#include "view/au.h"
#include "view/image.h"
#include "view/winvevw.h"

using namespace winsock;

WORD wFlags = 0;

// Constructed during static initialization, and its constructor walks kFontCommands, which is
// defined further down. That works because the table holds only string literals and resource ids,
// so it is filled in before constructors run; an entry computed at run time would not be ready
// yet.
CWinveltrApp theApp;

namespace {

struct FontCommand {
    UINT id;
    const char* style;
    const char* section;
};

// Each style name must match one in the style sheet, or OnFont finds no style and the command does
// nothing. Headings 1 to 6 rely on consecutive ids counted from ID_FONT_HEADER1; Heading7 has an
// id of its own.
const FontCommand kFontCommands[] = {
    {ID_FONT_ADDRESS, "Address", "Address Font"},
    {ID_FONT_BLOCKQUOTE, "BlockQuote", "BlockQuote Font"},
    {ID_FONT_DIR, "Dir", "Dir Font"},
    {ID_FONT_EXAMPLE, "Example", "Example Font"},
    {ID_FONT_HEADER1, "Heading1", "Heading1 Font"},
    {ID_FONT_HEADER1 + 1, "Heading2", "Heading2 Font"},
    {ID_FONT_HEADER1 + 2, "Heading3", "Heading3 Font"},
    {ID_FONT_HEADER1 + 3, "Heading4", "Heading4 Font"},
    {ID_FONT_HEADER1 + 4, "Heading5", "Heading5 Font"},
    {ID_FONT_HEADER1 + 5, "Heading6", "Heading6 Font"},
    {ID_FONT_HEADER7, "Heading7", "Heading7 Font"},
    {ID_FONT_LISTING, "Listing", "Listing Font"},
    {ID_FONT_MENU, "Menu", "Menu Font"},
    {ID_FONT_NORM, "Normal", "Normal Font"},
    {ID_FONT_PREFORMAT, "Preformatted", "Preformatted Font"},
};

} // namespace

CWinveltrApp::CWinveltrApp() : CWinApp(nullptr) {
    AddCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
    // The lambda copies the table entry, so it holds no reference to the loop variable once the
    // loop ends.
    for (const FontCommand& f : kFontCommands)
        AddCommand(f.id, [this, f] { OnFont(f.style, f.section); });
    AddCommand(ID_DEBUG, [this] { OnDebug(); });
    AddUpdate(ID_DEBUG, [this](CCmdUI* ui) { OnUpdateDebug(ui); });
    AddCommand(ID_SAVE_PREFS, [this] { OnSavePrefs(); });
    AddCommand(ID_FILE_PRINT_SETUP, [this] { OnFilePrintSetup(); });
    AddCommand(ID_OPTIONS_SHOWGROUPANNOTATIONS, [this] { OnOptionsShowgroupannotations(); });
    AddUpdate(ID_OPTIONS_SHOWGROUPANNOTATIONS,
              [this](CCmdUI* ui) { OnUpdateOptionsShowgroupannotations(ui); });
}

CWinveltrApp::~CWinveltrApp() = default;

BOOL CWinveltrApp::InitInstance() {
    RegisterResources();
    InstallUpcalls();
    SetDialogBkColor(RGB(192, 192, 192), RGB(0, 0, 0));
    // The template must be registered before OnFileNew, which uses it to create the first
    // document, frame and view.
    AddDocTemplate(new CSingleDocTemplate(
        IDR_MAINFRAME, [] { return new CWinveltrDoc; }, [] { return new CMainFrame; },
        [] { return new CWinveltrView; }));
    OnFileNew();
    // Without its main window the browser cannot run.
    if (!m_pMainWnd) {
        MessageBox(nullptr, "The main window could not be created.", "VOSK Veltra",
                   MB_ICONSTOP | MB_OK);
        PostQuitMessage(1);
        return FALSE;
    }

    // Only bit 0 changes, whichever way the switch reads: a wFlags of 6 becomes 7 or stays 6.
    if (ReadProfileSwitch("Annotations", "Group Annotations", "yes", 16))
        wFlags |= 1;
    else
        wFlags &= static_cast<WORD>(~1);

    WSADATA data;
    // Requests Winsock 1.1, ahead of the home page load, which may need sockets. WSACleanup in
    // ExitInstance is the matching call.
    WSAStartup(0x0101, &data);

    if (ReadProfileSwitch("Main", "Autoload Home Page", "no", 256)) {
        char home[256];
        // The home page is the first hot list entry; when it is missing or empty, nothing is
        // loaded.
        GetPrivateProfileString("HotList", "URL0", "", home, sizeof home, kIniFile);
        if (*home)
            HTLoadAbsolute(home, 0, nullptr);
    }
    // A close or a termination signal during that load has taken the main
    // window: the message loop then ends at once through the usual shut-down.
    if (!m_pMainWnd)
        return TRUE;

    m_pMainWnd->SetWindowText("VOSK Veltra for MS Windows");
    m_pMainWnd->Invalidate(TRUE);
    m_pMainWnd->UpdateWindow();
    m_pMainWnd->DragAcceptFiles(TRUE);
    return TRUE;
}

// Walks from bar to bar, ignoring text before the first one and skipping empty names. For
// "|a.tmp|b.tmp" the bars are at 0 and 6: the first pass takes 5 characters from 1, the second
// takes the rest from 7 and ends the loop.
void DeleteTempFiles(const CString& list) {
    const std::string text = list.c_str();
    std::size_t at = text.find('|');
    while (at != std::string::npos) {
        std::size_t next = text.find('|', at + 1);
        std::string name =
            text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        // A file that cannot be removed is only traced, and the remaining names are still tried.
        if (!name.empty() && std::remove(name.c_str()) != 0)
            Trace("Error removing temp file!... ");
        at = next;
    }
}

int CWinveltrApp::ExitInstance() {
    AuCleanup();
    HText_destroyStyles();
    MakeDocListEmpty();
    libhtxMemoryCleanup();
    if (tmpImage) {
        delete tmpImage;
        tmpImage = nullptr;
    }
    DeleteTempFiles(csTempFilesToDelete);
    csTempFilesToDelete.Empty();
    WSACleanup();
    return CWinApp::ExitInstance();
}

void CWinveltrApp::OnAppAbout() {
    CAboutDlg about;
    about.DoModal();
}

void CWinveltrApp::OnFont(const char* styleName, const char* section) {
    // A paint pass that a transfer holds up still draws with the style's font.
    if (bTransferingFile || HTLoadInProgress())
        return;
    HTStyle* style = styleSheet ? HTStyleNamed(styleSheet, styleName) : nullptr;
    if (!style)
        return;
    // The default counts only when the section has no PitchAndFamily key yet.
    int def = std::strcmp(section, "Preformatted Font") == 0 ? 1 : 3;
    auto pitch = static_cast<BYTE>(GetProfileInt(section, "PitchAndFamily", def) & 0xFF);
    // CF_EFFECTS adds the underline, strikeout and colour controls to the dialog, for the Address
    // style alone.
    DWORD flags = std::strcmp(styleName, "Address") == 0 ? CF_EFFECTS : 0;
    setFont(section, style, pitch, flags);
    // setFont does not report a cancel, so the window is repainted either way.
    if (m_pMainWnd) {
        m_pMainWnd->Invalidate(TRUE);
        m_pMainWnd->UpdateWindow();
    }
}

// The dialog starts from the stored section, not from the font in use. Cancelling leaves both
// style->font and the settings as they were.
void CWinveltrApp::setFont(const char* section, HTStyle* style, BYTE pitchAndFamily, DWORD flags) {
    CFont* previous = style->font;
    LOGFONT lf{};
    lf.lfPitchAndFamily = pitchAndFamily;
    // The 32 bytes include the terminating null, leaving 31 characters for the name.
    GetPrivateProfileString(section, "FaceName", "Courier", lf.lfFaceName, 32, kIniFile);
    lf.lfHeight = ClampSetting(SettingKind::FontSize, GetProfileInt(section, "Height", 0));
    lf.lfWidth = ClampSetting(SettingKind::FontSize, GetProfileInt(section, "Width", 0));
    lf.lfCharSet = static_cast<BYTE>(GetProfileInt(section, "CharSet", 0) & 0xFF);
    lf.lfEscapement = static_cast<LONG>(GetProfileInt(section, "Escapement", 0) & 0xFF);
    lf.lfWeight = ClampSetting(SettingKind::FontWeight, GetProfileInt(section, "Weight", 400));
    lf.lfItalic = static_cast<BYTE>(GetProfileInt(section, "Italic", 0) & 0xFF);
    lf.lfUnderline = static_cast<BYTE>(GetProfileInt(section, "Underline", 0) & 0xFF);
    lf.lfStrikeOut = 0;
    lf.lfQuality = PROOF_QUALITY;

    CFontDialog dialog(&lf, CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | flags, nullptr, m_pMainWnd);
    if (dialog.DoModal() != IDOK)
        return;
    LOGFONT chosen;
    dialog.GetCurrentFont(&chosen);
    // The old font is kept until OK, since the style still points to it while the dialog is open.
    // The style owns its font, so the replacement is allocated here and deleted by the next
    // change.
    delete previous;
    style->font = new CFont;
    style->font->CreateFontIndirect(&chosen);

    // All nine keys are written at once, or none.
    const ProfileEntries keys = {
        {"FaceName", chosen.lfFaceName},
        {"PitchAndFamily", std::to_string(chosen.lfPitchAndFamily)},
        {"Height", std::to_string(chosen.lfHeight)},
        {"Width", std::to_string(chosen.lfWidth)},
        {"CharSet", std::to_string(chosen.lfCharSet)},
        {"Escapement", std::to_string(chosen.lfEscapement)},
        {"Weight", std::to_string(chosen.lfWeight)},
        {"Italic", std::to_string(chosen.lfItalic)},
        {"Underline", std::to_string(chosen.lfUnderline)},
    };
    // A failed write does not undo the change: the new font stays in use for this session and the
    // user is told it was not saved.
    if (!WriteAppProfileKeys(section, keys))
        ShowSettingsNotSaved(m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr, "Font",
                             platform::AppProfileName().c_str());
}

void CWinveltrApp::OnDebug() {
    WWW_TraceFlag = WWW_TraceFlag ? 0 : 1;
}

void CWinveltrApp::OnUpdateDebug(CCmdUI* pCmdUI) {
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(WWW_TraceFlag != 0);
}

void CWinveltrApp::OnSavePrefs() {
    if (!m_pMainWnd)
        return;
    CRect r;
    m_pMainWnd->GetWindowRect(&r);
    // Stores a size rather than the right and bottom edges: left 100 and right 740 give x 100 and
    // width 640.
    const ProfileEntries place = {
        {"x", std::to_string(r.left)},
        {"y", std::to_string(r.top)},
        {"width", std::to_string(r.right - r.left)},
        {"height", std::to_string(r.bottom - r.top)},
    };
    if (!WriteAppProfileKeys("Main Window", place))
        ShowSettingsNotSaved(m_pMainWnd->GetSafeHwnd(), "Save Prefs",
                             platform::AppProfileName().c_str());
}

void CWinveltrApp::OnOptionsShowgroupannotations() {
    // Flips the option for this session only; nothing is written here, so the next start reads the
    // profile again.
    wFlags ^= 1;
}

void CWinveltrApp::OnUpdateOptionsShowgroupannotations(CCmdUI* pCmdUI) {
    pCmdUI->SetCheck(wFlags & 1);
}

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
}
