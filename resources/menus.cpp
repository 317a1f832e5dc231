// The main frame's menu bar and its accelerator table.
#include "platform/user/resource.h"
#include "platform/user/wnd.h"
#include "resources/resource.h"
#include "resources/tables.h"

namespace {

// In the text, & marks the letter that picks the item from the keyboard, and whatever follows the
// tab is only shown at the right. Writing Ctrl+S there doesn't make the key work: that takes an
// entry in the accelerator table below.
MenuTemplateItem item(const char* text, UINT id, UINT flags = MF_STRING) {
    return {text, id, flags, {}};
}

// A separator can't be chosen, so it needs neither text nor a command id.
MenuTemplateItem separator() {
    return {nullptr, 0, MF_SEPARATOR, {}};
}

// A submenu sends no command of its own, so its id is 0. MF_POPUP is set here, and flags only adds
// to it, as MF_HELP does for the Help menu.
MenuTemplateItem popup(const char* text, std::vector<MenuTemplateItem> items, UINT flags = 0) {
    return {text, 0, MF_POPUP | flags, std::move(items)};
}

} // namespace

namespace resources {

// An id here is the command the item sends, and the same id ties it to its shortcut and its help
// text: 57601 stands for Open URL here, in the accelerators and in RegisterStrings. Changing one
// means changing all three. MF_CHECKED sets only the first state of a tick; later changes are up
// to the running program.
void RegisterMenus() {
    std::vector<MenuTemplateItem> bar = {
        popup("&File",
              {item("&Open URL...\tCtrl+O", 57601), item("Open &Local File...", 32808),
               item("&Save\tCtrl+S", ID_FILE_SAVE), item("Save &As...", ID_FILE_SAVE_AS),
               item("Save Prefs", ID_SAVE_PREFS), separator(), item("&Print...\tCtrl+P", 57607),
               item("Print Pre&view", 57608), item("P&rint Setup...", ID_FILE_PRINT_SETUP),
               separator(), item("Document Source...", ID_FILE_DOCSOURCE), separator(),
               item("E&xit", 57665)}),
        popup("&Edit", {item("&Copy\tCtrl+C", ID_EDIT_COPY), separator(), item("&Find...", 57636)}),
        popup("&Options",
              {item("Load to Disk", 32803), separator(), item("Show &Toolbar", 59392),
               item("Show &Status Bar", 59393),
               item("Show Current URL/Title", 32798, MF_STRING | MF_CHECKED), separator(),
               item("Show Anchor URLs", 32796), item("Change Cursor Over Anchors", 32797),
               separator(), item("Display Inline Images", 32804),
               item("Show Group Annotations", ID_OPTIONS_SHOWGROUPANNOTATIONS), separator(),
               popup("&Choose Font...",
                     {item("&Normal", ID_FONT_NORM), item("Header &1", 32771),
                      item("Header &2", 32772), item("Header &3", 32773), item("Header &4", 32774),
                      item("Header &5", 32775), item("Header &6", 32776), item("Header &7", 32777),
                      item("&Menu", ID_FONT_MENU), item("&Directory", ID_FONT_DIR),
                      item("&Address", ID_FONT_ADDRESS), item("&Block Quote", ID_FONT_BLOCKQUOTE),
                      item("&Example", ID_FONT_EXAMPLE), item("&Preformatted", ID_FONT_PREFORMAT),
                      item("L&isting", ID_FONT_LISTING)}),
               separator(), item("&Debugging info - 2nd monitor", ID_DEBUG)}),
        popup("&Navigate", {item("Back", ID_NAV_BACK), item("Forward", ID_NAV_FOWARD), separator(),
                            item("Reload", 32794), item("Home", 32805), separator(),
                            item("History", ID_HISTORY), item("Add Current To Hotlist", 32799)}),
        popup("&Annotate",
              {item("Annotate", 32800), separator(), item("Edit this annotation", ID_ANNOTATE_EDIT),
               item("Delete this annotation", ID_ANNOTATE_DELETE)}),
        popup("&Help",
              {item("&Index", ID_HELP_INDEX), item("&Using Help", ID_HELP_USING), separator(),
               item("&About Windows Veltra...", 57664), item("&Mail to Developers...", 32809)},
              MF_HELP),
    };
    // The menu tree is moved, not copied, so bar must not be read after this call.
    platform::AddMenuTemplate(IDR_MAINFRAME, std::move(bar));

    // With FVIRTKEY the letters are virtual key codes, which are the capitals: 'C' matches the key
    // whatever Caps Lock says, while 'c' would name another key. Copy has two entries, Ctrl+C and
    // Ctrl+Insert, that send the same command. The F1 entries send commands that no menu item
    // carries.
    platform::AddAccelerators(IDR_MAINFRAME, {
                                                 {FVIRTKEY | FCONTROL, 'C', ID_EDIT_COPY},
                                                 {FVIRTKEY | FCONTROL, 'O', 57601},
                                                 {FVIRTKEY | FCONTROL, 'P', 57607},
                                                 {FVIRTKEY | FCONTROL, 'S', ID_FILE_SAVE},
                                                 {FVIRTKEY, VK_F1, ID_HELP},
                                                 {FVIRTKEY | FSHIFT, VK_F1, ID_CONTEXT_HELP},
                                                 {FVIRTKEY | FCONTROL, VK_INSERT, ID_EDIT_COPY},
                                             });
}

// Most entries have the id of a menu command and describe it, so a new command wants its line here
// too. IDR_MAINFRAME also names the menu, the accelerators, the toolbar bitmap and the icon; they
// don't clash because each kind is added by its own call.
void RegisterStrings() {
    static const struct {
        UINT id;
        const char* text;
    } kStrings[] = {
        {IDS_VERSION, "Version 0.7 (beta)"},
        {IDR_MAINFRAME, "VOSK Veltra for Microsoft  Windows"},
        {AFX_IDS_APP_TITLE, "VOSK Veltra for Microsoft  Windows"},
        {AFX_IDS_IDLE_TEXT, "For Help, press F1"},
        {59137, "CAP"},
        {59138, "NUM"},
        {59139, "SCRL"},
        {57601, "Open a document via a Uniform Resource Locator"},
        {32808, "Open document from local drive"},
        {ID_FILE_SAVE, "Save the active document"},
        {ID_NAV_BACK, "Jump back to the last document"},
        {ID_NAV_FOWARD, "Jump forward to the next document"},
        {32794, "Reload the current document"},
        {32805, "Load the Home document"},
        {ID_EDIT_COPY, "Copy the selection and put it on the Clipboard"},
        {57636, "Find the specified text"},
        {57607, "Print the active document"},
        {57608, "Display full pages"},
        {57664, "Display program information, version number and copyright"},
        {32803, "Load documents and save them to disk - don't display"},
        {32804, "Load inline images with document"},
        {32796, "Display the anchor URLs in the status bar"},
        {32797, "Change the cursor when over anchors"},
        {32798, "Show the current URL and Title block"},
        {32799, "Add the current document to the Hotlist"},
        {32800, "Annotate the current document..."},
    };
    // The texts are string literals and live as long as the program, so they outlast this
    // function.
    for (const auto& s : kStrings)
        platform::AddString(s.id, s.text);
}

} // namespace resources
