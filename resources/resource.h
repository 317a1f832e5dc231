// Numbers of the program's resources, controls and commands.
#pragma once

#include "platform/kernel/types.h"

// The main frame's menu, accelerators, icon, toolbar bitmap and template strings.
constexpr UINT IDR_MAINFRAME = 2;

// Dialogs and bars.
constexpr UINT IDD_ABOUTBOX = 100;
constexpr UINT IDD_URLDLG = 101;
constexpr UINT IDD_DOCTITLEBAR = 106;
constexpr UINT IDD_HISTORY = 111;
constexpr UINT IDD_SEARCHBAR = 113;
constexpr UINT IDD_ANNDLG = 114;
constexpr UINT IDD_FTPLOGIN = 117;
constexpr UINT IDD_CTRLCLCK = 118;
constexpr UINT IDD_MAILDLG = 119;

// Controls.
constexpr UINT IDC_URLCOMBO = 101;
constexpr UINT IDC_DOCTITLE = 102;
constexpr UINT IDC_DOCURL = 103;
constexpr UINT IDC_HISTORYLIST = 108;
constexpr UINT IDC_SEARCHTEXT = 109;
constexpr UINT IDC_SEARCHBUTTON = 110;
constexpr UINT IDC_COMMIT = 111;
constexpr UINT IDC_DISMISS = 112;
constexpr UINT IDC_ANNTEXT = 113;
constexpr UINT IDC_ANNAUTHOR = 114;
constexpr UINT IDC_CLEANSLATE = 116;
constexpr UINT IDC_INCLUDEFILE = 117;
constexpr UINT IDC_ANNDELETE = 118;
constexpr UINT IDC_ANNTITLE = 119;
constexpr UINT IDC_ANNHELP = 120;
constexpr UINT IDC_HISTLOAD = 121;
constexpr UINT IDC_HISTDISMISS = 122;
constexpr UINT IDC_FTPLOGIN = 123;
constexpr UINT IDC_FTPPASSWD = 124;
constexpr UINT IDC_MIMECLASS = 104;
constexpr UINT IDC_MIMESUBCLASS = 105;
constexpr UINT IDC_FILENAME = 124;
constexpr UINT IDC_MAILSEND = 126;
constexpr UINT IDC_MAILCANCEL = 127;
constexpr UINT IDC_MAILFROM = 128;
constexpr UINT IDC_MAILSUBJECT = 129;
constexpr UINT IDC_MAILBODY = 130;

// Strings: the version, the application's title and the idle text of the
// progress line.
constexpr UINT IDS_VERSION = 3;
constexpr UINT AFX_IDS_APP_TITLE = 57344;
constexpr UINT AFX_IDS_IDLE_TEXT = 57345;

// Commands of the menus, the toolbar and the main window. The framework's
// own (File Print, Exit, the bars, the indicators) are named by the
// platform's framework headers.
constexpr UINT ID_FILE_SAVE = 57603;
constexpr UINT ID_FILE_SAVE_AS = 57604;
constexpr UINT ID_FILE_PRINT_SETUP = 57606;
constexpr UINT ID_FILE_DOCSOURCE = 32768;
constexpr UINT ID_EDIT_COPY = 57634;
constexpr UINT ID_EDIT_PASTE = 57637;
constexpr UINT ID_HELP_INDEX = 57666;
constexpr UINT ID_HELP_USING = 57667;
constexpr UINT ID_CONTEXT_HELP = 57668;
constexpr UINT ID_HELP = 57669;
constexpr UINT ID_DEFAULT_HELP = 57670;
constexpr UINT ID_FONT_NORM = 32770;
constexpr UINT ID_FONT_HEADER1 = 32771;
constexpr UINT ID_FONT_HEADER2 = 32772;
constexpr UINT ID_FONT_HEADER3 = 32773;
constexpr UINT ID_FONT_HEADER4 = 32774;
constexpr UINT ID_FONT_HEADER5 = 32775;
constexpr UINT ID_FONT_HEADER6 = 32776;
constexpr UINT ID_FONT_HEADER7 = 32777;
constexpr UINT ID_FONT_MENU = 32780;
constexpr UINT ID_FONT_DIR = 32781;
constexpr UINT ID_FONT_ADDRESS = 32783;
constexpr UINT ID_FONT_BLOCKQUOTE = 32784;
constexpr UINT ID_FONT_EXAMPLE = 32785;
constexpr UINT ID_FONT_PREFORMAT = 32786;
constexpr UINT ID_FONT_LISTING = 32787;
constexpr UINT ID_NAV_BACK = 32788;
constexpr UINT ID_NAV_FOWARD = 32789;
constexpr UINT ID_DEBUG = 32791;
constexpr UINT ID_SAVE_PREFS = 32792;
constexpr UINT ID_HISTORY = 32795;
constexpr UINT ID_ANNOTATE_EDIT = 32801;
constexpr UINT ID_ANNOTATE_DELETE = 32802;
constexpr UINT ID_OPTIONS_SHOWGROUPANNOTATIONS = 32806;
constexpr UINT ID_FILE_OPENLOCAL = 32808;
constexpr UINT ID_RELOAD = 32794;
constexpr UINT ID_HOME = 32805;
constexpr UINT ID_FILE_OPENURL = 57601;
constexpr UINT ID_OPTIONS_BINARYTRANSFERMODE = 32803;
constexpr UINT ID_OPTIONS_DISPLAYINLINEIMAGES = 32804;
constexpr UINT ID_SHOW_ANCHOR_URLS = 32796;
constexpr UINT ID_CHANGE_CURSOR = 32797;
constexpr UINT ID_SHOW_CUR_URL = 32798;
constexpr UINT ID_HOTLIST_ADDCURRENTTOHOTLIST = 32799;
constexpr UINT ID_EDIT_FIND = 57636;
constexpr UINT ID_ANNOTATE = 32800;
constexpr UINT ID_HELP_MAILTODEVELOPERS = 32809;
// Posted by the mail window to the main window when it is to be closed.
constexpr UINT ID_KILL_MAIL = 32810;

// Registers every resource with the platform layer (once; later calls do
// nothing).
void RegisterResources();
