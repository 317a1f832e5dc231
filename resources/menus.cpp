// The main frame's menu bar and its accelerator table.
#include "platform/framework/ctrlbar.h"
#include "platform/framework/winapp.h"
#include "platform/user/resource.h"
#include "platform/user/wnd.h"
#include "resources/resource.h"
#include "resources/tables.h"

namespace {

// A caller that passes flags replaces the default, so it names MF_STRING again, as the checked
// title item does. A tab in the text separates the caption from the shortcut shown at the right;
// that part is only text, and the key itself works through the accelerator table below.
MenuTemplateItem item(const char* text, UINT id, UINT flags = MF_STRING) {
    return {text, id, flags, {}};
}

MenuTemplateItem separator() {
    return {nullptr, 0, MF_SEPARATOR, {}};
}

// The items are taken by value and moved into the entry, so an inner menu is complete before the
// list that holds it, as the font menu is inside Options. MF_POPUP is added here, so a caller
// passes only extras such as MF_HELP. The id stays 0 because a popup sends no command of its own.
MenuTemplateItem popup(const char* text, std::vector<MenuTemplateItem> items, UINT flags = 0) {
    return {text, 0, MF_POPUP | flags, std::move(items)};
}

} // namespace

namespace resources {

// The menu bar and the accelerators are registered under the same number, IDR_MAINFRAME, and use
// the same command ids, so a menu pick and its key arrive as one command. A shortcut is written
// twice, in the caption and in the key table: moving Open URL away from Ctrl+O means changing
// both.
void RegisterMenus() {
    // The order here is the order on the screen. An ampersand marks the letter that picks the item
    // from the keyboard. The check on the title item is only its starting state.
    std::vector<MenuTemplateItem> bar = {
        popup("&File",
              {item("&Open URL...\tCtrl+O", ID_FILE_OPENURL),
               item("Open &Local File...", ID_FILE_OPENLOCAL), item("&Save\tCtrl+S", ID_FILE_SAVE),
               item("Save &As...", ID_FILE_SAVE_AS), item("Save Prefs", ID_SAVE_PREFS), separator(),
               item("&Print...\tCtrl+P", ID_FILE_PRINT),
               item("Print Pre&view", ID_FILE_PRINT_PREVIEW),
               item("P&rint Setup...", ID_FILE_PRINT_SETUP), separator(),
               item("Document Source...", ID_FILE_DOCSOURCE), separator(),
               item("E&xit", ID_APP_EXIT)}),
        popup("&Edit",
              {item("&Copy\tCtrl+C", ID_EDIT_COPY), separator(), item("&Find...", ID_EDIT_FIND)}),
        popup("&Options",
              {item("Load to Disk", ID_OPTIONS_BINARYTRANSFERMODE), separator(),
               item("Show &Toolbar", ID_VIEW_TOOLBAR), item("Show &Status Bar", ID_VIEW_STATUS_BAR),
               item("Show Current URL/Title", ID_SHOW_CUR_URL, MF_STRING | MF_CHECKED), separator(),
               item("Show Anchor URLs", ID_SHOW_ANCHOR_URLS),
               item("Change Cursor Over Anchors", ID_CHANGE_CURSOR), separator(),
               item("Display Inline Images", ID_OPTIONS_DISPLAYINLINEIMAGES),
               item("Show Group Annotations", ID_OPTIONS_SHOWGROUPANNOTATIONS), separator(),
               popup("&Choose Font...",
                     {item("&Normal", ID_FONT_NORM), item("Header &1", ID_FONT_HEADER1),
                      item("Header &2", ID_FONT_HEADER2), item("Header &3", ID_FONT_HEADER3),
                      item("Header &4", ID_FONT_HEADER4), item("Header &5", ID_FONT_HEADER5),
                      item("Header &6", ID_FONT_HEADER6), item("Header &7", ID_FONT_HEADER7),
                      item("&Menu", ID_FONT_MENU), item("&Directory", ID_FONT_DIR),
                      item("&Address", ID_FONT_ADDRESS), item("&Block Quote", ID_FONT_BLOCKQUOTE),
                      item("&Example", ID_FONT_EXAMPLE), item("&Preformatted", ID_FONT_PREFORMAT),
                      item("L&isting", ID_FONT_LISTING)}),
               separator(), item("&Debugging info - 2nd monitor", ID_DEBUG)}),
        popup("&Navigate", {item("Back", ID_NAV_BACK), item("Forward", ID_NAV_FOWARD), separator(),
                            item("Reload", ID_RELOAD), item("Home", ID_HOME), separator(),
                            item("History", ID_HISTORY),
                            item("Add Current To Hotlist", ID_HOTLIST_ADDCURRENTTOHOTLIST)}),
        popup("&Annotate", {item("Annotate", ID_ANNOTATE), separator(),
                            item("Edit this annotation", ID_ANNOTATE_EDIT),
                            item("Delete this annotation", ID_ANNOTATE_DELETE)}),
        popup("&Help",
              {item("&Index", ID_HELP_INDEX), item("&Using Help", ID_HELP_USING), separator(),
               item("&About Windows Veltra...", ID_APP_ABOUT),
               item("&Mail to Developers...", ID_HELP_MAILTODEVELOPERS)},
              MF_HELP),
    };
    platform::AddMenuTemplate(IDR_MAINFRAME, std::move(bar));

    // With FVIRTKEY the key is a virtual key code, so 'C' means the C key whatever Caps Lock says,
    // and function keys fit the same table. Copy has two rows, Ctrl+C and Ctrl+Insert. The two F1
    // rows differ only in FSHIFT and lead to different commands.
    platform::AddAccelerators(IDR_MAINFRAME, {
                                                 {FVIRTKEY | FCONTROL, 'C', ID_EDIT_COPY},
                                                 {FVIRTKEY | FCONTROL, 'O', ID_FILE_OPENURL},
                                                 {FVIRTKEY | FCONTROL, 'P', ID_FILE_PRINT},
                                                 {FVIRTKEY | FCONTROL, 'S', ID_FILE_SAVE},
                                                 {FVIRTKEY, VK_F1, ID_HELP},
                                                 {FVIRTKEY | FSHIFT, VK_F1, ID_CONTEXT_HELP},
                                                 {FVIRTKEY | FCONTROL, VK_INSERT, ID_EDIT_COPY},
                                             });
}

// Strings have their own number space: IDR_MAINFRAME names a text here and also the menu and the
// key table above. The text stored under a command's id is its prompt, so a command without a row,
// such as ID_APP_EXIT, gets none from this table.
void RegisterStrings() {
    // The texts are string literals and live as long as the program, so their addresses stay valid
    // however long a string is kept.
    static const struct {
        UINT id;
        const char* text;
    } kStrings[] = {
        {IDS_VERSION, "Version 0.7 (beta)"},
        {IDR_MAINFRAME, "VOSK Veltra for Microsoft  Windows"},
        {AFX_IDS_APP_TITLE, "VOSK Veltra for Microsoft  Windows"},
        {AFX_IDS_IDLE_TEXT, "For Help, press F1"},
        {ID_INDICATOR_CAPS, "CAP"},
        {ID_INDICATOR_NUM, "NUM"},
        {ID_INDICATOR_SCRL, "SCRL"},
        {ID_FILE_OPENURL, "Open a document via a Uniform Resource Locator"},
        {ID_FILE_OPENLOCAL, "Open document from local drive"},
        {ID_FILE_SAVE, "Save the active document"},
        {ID_NAV_BACK, "Jump back to the last document"},
        {ID_NAV_FOWARD, "Jump forward to the next document"},
        {ID_RELOAD, "Reload the current document"},
        {ID_HOME, "Load the Home document"},
        {ID_EDIT_COPY, "Copy the selection and put it on the Clipboard"},
        {ID_EDIT_FIND, "Find the specified text"},
        {ID_FILE_PRINT, "Print the active document"},
        {ID_FILE_PRINT_PREVIEW, "Display full pages"},
        {ID_APP_ABOUT, "Display program information, version number and copyright"},
        {ID_OPTIONS_BINARYTRANSFERMODE, "Load documents and save them to disk - don't display"},
        {ID_OPTIONS_DISPLAYINLINEIMAGES, "Load inline images with document"},
        {ID_SHOW_ANCHOR_URLS, "Display the anchor URLs in the status bar"},
        {ID_CHANGE_CURSOR, "Change the cursor when over anchors"},
        {ID_SHOW_CUR_URL, "Show the current URL and Title block"},
        {ID_HOTLIST_ADDCURRENTTOHOTLIST, "Add the current document to the Hotlist"},
        {ID_ANNOTATE, "Annotate the current document..."},
    };
    for (const auto& s : kStrings)
        platform::AddString(s.id, s.text);
}

} // namespace resources
