// The program's resources: dialog templates, menus, accelerator tables,
// string tables, bitmaps and icons, kept as C++ tables. The resources folder
// registers them when the program (or a test) starts; the framework finds them
// by number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/types.h"
#include "platform/user/cursor.h"

struct HICON__;
using HICON = HICON__*;

// Control styles of dialog templates.
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_WANTRETURN = 0x1000;
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_ICON = 0x0003;
constexpr DWORD SS_LEFTNOWORDWRAP = 0x000C;
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD LBS_HASSTRINGS = 0x0040;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
constexpr DWORD LBS_DISABLENOSCROLL = 0x1000;
constexpr DWORD CBS_DROPDOWN = 0x0002;
constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
// Dialog styles.
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_SETFONT = 0x0040;

// The classes of template controls.
enum class ControlKind { Static, Edit, Button, ListBox, ComboBox, Icon };

// One control; position and size in dialog units. For an icon, `text` is
// empty and `iconId` names the icon resource.
struct DialogItem {
    ControlKind kind;
    const char* text;
    int id; // -1: a control without an id
    int x, y, cx, cy;
    DWORD style;
    UINT iconId = 0;
};

// A dialog (or dialog bar) template: position and size in dialog units, the
// window style, the caption (null: none) and the font.
struct DialogTemplate {
    const char* caption;
    int x, y, cx, cy;
    DWORD style;
    int pointSize;
    const char* faceName;
    std::vector<DialogItem> items;
};

// Menu item flags.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_HELP = 0x4000;

// One item of a menu template: a command (text, id, flags), a separator
// (MF_SEPARATOR) or a pop-up (MF_POPUP with its items). "\t" in a text
// separates the shortcut shown at the right.
struct MenuTemplateItem {
    const char* text;
    UINT id;
    UINT flags;
    std::vector<MenuTemplateItem> popup;
};

// Accelerator flags and one entry.
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;
struct ACCEL {
    BYTE fVirt;
    WORD key; // a virtual key (VK_*, 'A' to 'Z')
    WORD cmd;
};

// A bitmap resource: width by height pixels, each 0xRRGGBB, rows top down.
struct BitmapResource {
    int width;
    int height;
    std::vector<std::uint32_t> pixels;
};

namespace platform {

void AddDialogTemplate(UINT id, DialogTemplate dialog);
const DialogTemplate* FindDialogTemplate(UINT id);
void AddMenuTemplate(UINT id, std::vector<MenuTemplateItem> items);
const std::vector<MenuTemplateItem>* FindMenuTemplate(UINT id);
void AddAccelerators(UINT id, std::vector<ACCEL> table);
const std::vector<ACCEL>* FindAccelerators(UINT id);
void AddString(UINT id, const char* text);
// Null for a string the table does not hold.
const char* FindString(UINT id);
void AddBitmap(UINT id, BitmapResource bitmap);
const BitmapResource* FindBitmap(UINT id);
// Icons and cursors are bitmaps too; a cursor's hot spot is its centre unless
// given.
void AddIcon(UINT id, BitmapResource icon);
const BitmapResource* FindIcon(UINT id);
void AddCursor(UINT id, BitmapResource cursor, int hotX, int hotY);

} // namespace platform

// The string of the table, cut to the buffer; its length (0 when unknown).
int LoadString(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int nBufferMax);
HICON LoadIcon(HINSTANCE hInstance, LPCSTR lpIconName);
