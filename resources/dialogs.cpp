// Dialog templates: the About box, Open URL, the history window, the FTP
// login, the Annotate window, the mail window, Load File as Type, and the title and search bars.
// Positions and sizes in dialog units.
#include "platform/user/msgbox.h"
#include "platform/user/resource.h"
#include "platform/user/wnd.h"
#include "resources/resource.h"
#include "resources/tables.h"

namespace {

// A control without WS_VISIBLE is created hidden, so each item needs this pair unless it is meant
// to stay out of sight, as the Search button is.
constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;
// ES_AUTOHSCROLL lets the text run on past the box; without it a single-line field takes no more
// than fits its width, too little for a long URL.
constexpr DWORD kField = kShown | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP;
constexpr const char* kFace = "MS Sans Serif";

// Labels share the id -1, so they can't be told apart by id; a static whose text is set at run
// time needs an item of its own, as IDC_FILENAME has. kShown is added here, so callers pass only
// the alignment.
DialogItem text(const char* s, int x, int y, int cx, int cy, DWORD style = SS_CENTER) {
    return {ControlKind::Static, s, -1, x, y, cx, cy, kShown | style};
}

// Unlike text(), this adds nothing to the style: the caller must pass kShown itself, which is what
// lets the search bar create a hidden button.
DialogItem button(const char* s, int id, int x, int y, int cx, int cy, DWORD style) {
    return {ControlKind::Button, s, id, x, y, cx, cy, style};
}

} // namespace

namespace resources {

// Values go by position. A template gives title, x, y, width, height, style, font size, font face
// and items; an item gives kind, text, id, x, y, width, height and style, and an icon adds its
// resource id. In Windows dialogs the Tab key follows the order of the items, so moving one
// changes how the keyboard walks through the dialog.
void RegisterDialogs() {
    // The icon item names IDR_MAINFRAME, the id under which RegisterPictures adds the program
    // icon. The texts start at x = 49 to clear it: the icon ends at 11 + 20 = 31.
    platform::AddDialogTemplate(
        IDD_ABOUTBOX,
        {"About VOSK Veltra for Windows",
         0,
         0,
         217,
         113,
         DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
         8,
         kFace,
         {
             {ControlKind::Icon, "", -1, 11, 17, 20, 20, kShown | SS_ICON, IDR_MAINFRAME},
             text("VOSK Veltra for Microsoft Windows", 49, 10, 119, 8),
             text("version 0.7 beta", 49, 20, 119, 8),
             button("OK", IDOK, 176, 6, 32, 14, kShown | WS_TABSTOP | BS_DEFPUSHBUTTON),
             text("Veltra: a web browser rebuilt", 49, 40, 119, 8),
             text("in C++ for Linux on Qt 6,", 49, 53, 119, 8),
             text("by the Veltra developers.", 49, 66, 119, 8),
             text("For reports and requests,", 49, 79, 119, 8),
             text("see the README file.", 49, 92, 119, 8),
         }});

    // The combo box's height of 165 counts its dropped-down list, which is why it may exceed the
    // dialog's own 53. There is no WS_SYSMENU and so no close box: the dialog is left through OK
    // or Cancel.
    platform::AddDialogTemplate(
        IDD_URLDLG, {"Open URL",
                     0,
                     0,
                     266,
                     53,
                     DS_MODALFRAME | WS_POPUP | WS_CAPTION,
                     8,
                     kFace,
                     {
                         text("URL:", 5, 9, 18, 10, SS_LEFT),
                         {ControlKind::ComboBox, "", static_cast<int>(IDC_URLCOMBO), 25, 5, 220,
                          165, kShown | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP},
                         button("OK", IDOK, 50, 30, 65, 14, kShown | WS_TABSTOP | BS_DEFPUSHBUTTON),
                         button("Cancel", IDCANCEL, 140, 30, 65, 14, kShown | WS_TABSTOP),
                     }});

    // A bar inside another window: WS_CHILD instead of WS_POPUP, and a null title because it has
    // no caption. ES_READONLY stops typing but still lets the user select and copy the title or
    // the URL, which a static would not.
    platform::AddDialogTemplate(IDD_DOCTITLEBAR,
                                {nullptr,
                                 0,
                                 0,
                                 440,
                                 36,
                                 WS_CHILD,
                                 8,
                                 kFace,
                                 {
                                     {ControlKind::Edit, "", static_cast<int>(IDC_DOCTITLE), 68, 4,
                                      316, 12, kField | ES_READONLY},
                                     text("Document Title:", 0, 4, 64, 12),
                                     {ControlKind::Edit, "", static_cast<int>(IDC_DOCURL), 68, 20,
                                      316, 12, kField | ES_READONLY},
                                     text("Document URL:", 0, 20, 64, 12),
                                 }});

    // WS_THICKFRAME lets the user resize this window, while the positions here hold only for its
    // first size. LBS_NOINTEGRALHEIGHT keeps the list at exactly the height it is given instead of
    // shrinking it to whole lines, and LBS_DISABLENOSCROLL greys an unneeded scroll bar instead of
    // hiding it.
    platform::AddDialogTemplate(
        IDD_HISTORY,
        {"VOSK Veltra - History",
         0,
         0,
         206,
         182,
         WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
             WS_MAXIMIZEBOX,
         8,
         kFace,
         {
             {ControlKind::ListBox, "", static_cast<int>(IDC_HISTORYLIST), 4, 4, 199, 155,
              kShown | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_HASSTRINGS |
                  LBS_NOINTEGRALHEIGHT | LBS_DISABLENOSCROLL | WS_TABSTOP},
             button("Dismiss", static_cast<int>(IDC_HISTDISMISS), 33, 165, 50, 14,
                    kShown | WS_TABSTOP | BS_DEFPUSHBUTTON),
             button("Load", static_cast<int>(IDC_HISTLOAD), 116, 165, 50, 14, kShown | WS_TABSTOP),
         }});

    // LBS_SORT places added strings by their text, so an entry's index says nothing about the
    // order in which it was added. Code that uses these lists should go by the selected text.
    constexpr DWORD kTypeList =
        kShown | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_SORT | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    // The two lists stand side by side (7 to 72 and 77 to 142). The file name has a real id, so
    // its text can be filled in, and starts at 140, just past the label that ends at 7 + 130 =
    // 137.
    platform::AddDialogTemplate(
        IDD_CTRLCLCK,
        {"Load File as Type",
         0,
         0,
         207,
         114,
         DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
         8,
         kFace,
         {
             button("OK", IDOK, 150, 25, 50, 14, kShown | WS_TABSTOP | BS_DEFPUSHBUTTON),
             button("Cancel", IDCANCEL, 150, 45, 50, 14, kShown | WS_TABSTOP),
             {ControlKind::ListBox, "", static_cast<int>(IDC_MIMECLASS), 7, 25, 65, 82, kTypeList},
             {ControlKind::ListBox, "", static_cast<int>(IDC_MIMESUBCLASS), 77, 25, 65, 82,
              kTypeList},
             text("Please Specify the MIME Type for file:", 7, 7, 130, 10, SS_LEFT),
             {ControlKind::Static, "", static_cast<int>(IDC_FILENAME), 140, 7, 60, 10,
              kShown | SS_LEFT},
         }});

    // ES_PASSWORD changes only what is drawn: the field shows a mask, but reading its text gives
    // the password as typed.
    platform::AddDialogTemplate(
        IDD_FTPLOGIN,
        {"FTP Login",
         0,
         0,
         221,
         110,
         DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
         8,
         kFace,
         {
             button("OK", IDOK, 40, 90, 50, 14, kShown | WS_TABSTOP | BS_DEFPUSHBUTTON),
             button("Cancel", IDCANCEL, 131, 90, 50, 14, kShown | WS_TABSTOP),
             {ControlKind::Edit, "", static_cast<int>(IDC_FTPLOGIN), 48, 18, 167, 14, kField},
             {ControlKind::Edit, "", static_cast<int>(IDC_FTPPASSWD), 48, 37, 167, 14,
              kField | ES_PASSWORD},
             text("Login:", 5, 21, 36, 12, SS_LEFT),
             text("Password:", 5, 41, 36, 12, SS_LEFT),
             text("Warning: Your password will be saved internally until you exit from the "
                  "program!",
                  22, 66, 177, 19),
         }});

    // Unlike kField this has no border, and WS_DISABLED or BS_DEFPUSHBUTTON is added where a
    // button needs it.
    constexpr DWORD kButton = kShown | WS_TABSTOP;
    // Include File, Delete and Help start greyed and take no clicks until code enables them. In
    // the text box ES_WANTRETURN makes Enter start a new line; without it Enter would press
    // Commit, the default button. With ES_AUTOHSCROLL long lines scroll sideways instead of
    // wrapping. There is no WS_THICKFRAME, so the window can be maximised but its border can't be
    // dragged.
    platform::AddDialogTemplate(
        IDD_ANNDLG,
        {"Annotate Window",
         0,
         0,
         277,
         223,
         WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
         8,
         kFace,
         {
             text("  Author:", 1, 10, 29, 14, SS_LEFT),
             {ControlKind::Edit, "", static_cast<int>(IDC_ANNAUTHOR), 33, 8, 241, 12, kField},
             text("  Title:", 3, 26, 26, 14, SS_LEFT),
             {ControlKind::Edit, "", static_cast<int>(IDC_ANNTITLE), 33, 23, 241, 12, kField},
             button("Clean Slate", static_cast<int>(IDC_CLEANSLATE), 110, 42, 50, 14, kButton),
             button("Include File...", static_cast<int>(IDC_INCLUDEFILE), 167, 42, 50, 14,
                    kButton | WS_DISABLED),
             button("Delete", static_cast<int>(IDC_ANNDELETE), 224, 42, 50, 14,
                    kButton | WS_DISABLED),
             text("Enter the Annotation Text:", 2, 62, 115, 9, SS_LEFTNOWORDWRAP),
             {ControlKind::Edit, "", static_cast<int>(IDC_ANNTEXT), 2, 73, 272, 127,
              kShown | ES_MULTILINE | ES_WANTRETURN | WS_HSCROLL | WS_VSCROLL | ES_AUTOHSCROLL |
                  ES_AUTOVSCROLL | WS_BORDER | WS_TABSTOP},
             button("Commit", static_cast<int>(IDC_COMMIT), 67, 207, 51, 12,
                    kButton | BS_DEFPUSHBUTTON),
             button("Dismiss", static_cast<int>(IDC_DISMISS), 121, 207, 51, 12, kButton),
             button("Help", static_cast<int>(IDC_ANNHELP), 175, 207, 51, 12, kButton | WS_DISABLED),
         }});

    // The body box ends at 8 + 260 = 268, in line with the two fields above (48 + 220), so widths
    // should change together. As in the Annotate window, ES_WANTRETURN keeps Enter in the body
    // from pressing Send.
    platform::AddDialogTemplate(
        IDD_MAILDLG,
        {"Mail to Developers",
         0,
         0,
         278,
         228,
         WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
             WS_MAXIMIZEBOX,
         8,
         kFace,
         {
             text("Your email:", 8, 8, 39, 10, SS_LEFT),
             {ControlKind::Edit, "", static_cast<int>(IDC_MAILFROM), 48, 4, 220, 12, kField},
             text("Subject:", 8, 24, 37, 8, SS_LEFT),
             {ControlKind::Edit, "", static_cast<int>(IDC_MAILSUBJECT), 48, 23, 220, 12, kField},
             text("Enter the message body:", 8, 40, 115, 9, SS_LEFT),
             {ControlKind::Edit, "", static_cast<int>(IDC_MAILBODY), 8, 52, 260, 148,
              kShown | ES_MULTILINE | ES_WANTRETURN | WS_HSCROLL | WS_VSCROLL | ES_AUTOHSCROLL |
                  ES_AUTOVSCROLL | WS_BORDER | WS_TABSTOP},
             button("Send", static_cast<int>(IDC_MAILSEND), 56, 208, 64, 12,
                    kShown | WS_TABSTOP | BS_DEFPUSHBUTTON),
             button("Cancel", static_cast<int>(IDC_MAILCANCEL), 144, 208, 72, 12,
                    kShown | WS_TABSTOP),
         }});

    // A child bar as wide as the title bar, 440 units, but with one row of controls, hence 17 high
    // instead of 36.
    platform::AddDialogTemplate(
        IDD_SEARCHBAR,
        {nullptr,
         0,
         0,
         440,
         17,
         WS_CHILD,
         8,
         kFace,
         {
             {ControlKind::Edit, "", static_cast<int>(IDC_SEARCHTEXT), 81, 3, 220, 12, kField},
             text("Search Index:", 0, 4, 64, 12),
             // The default button stays hidden: Enter in the field presses it.
             button("Search", static_cast<int>(IDC_SEARCHBUTTON), 306, 3, 50, 12,
                    WS_CHILD | BS_DEFPUSHBUTTON),
         }});
}

} // namespace resources
