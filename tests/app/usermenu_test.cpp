// The user-defined menus: built from a test configuration into the menu bar,
// and their items loading their addresses in the browser.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenuBar>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "app/usermenu.h"
#include "browser.h"
#include "fixtures.h"
#include "platform/user/hwnd.h"

namespace {

// The labels of a menu's items in order: "-" a separator, a cascade's label
// followed by its items in braces, a command's label with its id.
std::string itemsOf(CMenu* menu) {
    // A null menu gives an empty string, since the loop condition tests the pointer first.
    // Cascades are handled by recursion, so the result shows the nesting as built.
    std::string out;
    for (int i = 0; menu && i < menu->GetMenuItemCount(); ++i) {
        if (!out.empty())
            out += " ";
        auto pos = static_cast<UINT>(i);
        UINT state = menu->GetMenuState(pos, MF_BYPOSITION);
        // Separators are settled first, as they have neither a label nor an id worth printing.
        if (state & MF_SEPARATOR) {
            out += "-";
            continue;
        }
        CString text;
        menu->GetMenuString(pos, text, MF_BYPOSITION);
        out += text.c_str();
        // GetSubMenu gives null for a plain command, and only then is there a command id to print;
        // a popup has none of its own.
        if (CMenu* sub = menu->GetSubMenu(i))
            out += "{" + itemsOf(sub) + "}";
        else
            out += ":" + std::to_string(menu->GetMenuItemID(i));
    }
    return out;
}

// The labels of the menu bar, in order.
std::string barOf(Browser& b) {
    // Reads the order held by the menu object, not what is painted; drawnBarOf covers the painted
    // one. A frame without a menu gives an empty string.
    std::string out;
    CMenu* bar = b.frame()->GetMenu();
    for (int i = 0; bar && i < bar->GetMenuItemCount(); ++i) {
        CString text;
        bar->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
        out += (out.empty() ? "" : " ") + std::string(text.c_str());
    }
    return out;
}

// The labels of the drawn menu bar from left to right, with "|" where the
// items at the right end begin.
std::string drawnBarOf(Browser& b) {
    QMenuBar* bar = platform::WidgetOf(b.frame()->GetSafeHwnd())->findChild<QMenuBar*>();
    if (!bar)
        return "no bar";
    std::vector<QAction*> shown;
    // Actions without any area on the bar are not visible, so they must not appear in the result.
    for (QAction* a : bar->actions())
        if (!a->isSeparator() && !bar->actionGeometry(a).isEmpty())
            shown.push_back(a);
    // The order of the action list need not be the order on the screen, so the left edges decide.
    std::sort(shown.begin(), shown.end(), [bar](QAction* x, QAction* y) {
        return bar->actionGeometry(x).left() < bar->actionGeometry(y).left();
    });
    std::string out;
    int right = 0;
    for (QAction* a : shown) {
        // "right" holds the right edge of the item before. A gap of more than 40 pixels to the
        // next left edge marks the start of the right-end group; the first item gets no mark,
        // since nothing precedes it.
        QRect at = bar->actionGeometry(a);
        if (!out.empty())
            out += at.left() - right > 40 ? " | " : " ";
        out += a->text().toStdString();
        right = at.right();
    }
    // The last item ends at the bar's right end.
    return right > bar->width() - 20 ? out : out + " (not at the right end)";
}

// The bar as the menu holds it: no right-end mark.
std::string withoutMark(std::string s) {
    // Turns an expected drawn bar into the expected menu order: "One | &Help Three" becomes "One
    // &Help Three".
    for (std::size_t at; (at = s.find("| ")) != std::string::npos;)
        s.erase(at, 2);
    return s;
}

const char kStandard[] = "&File &Edit &Options &Navigate &Annotate";

// The keys must end with a newline, because tests join several sections into one settings text.
std::string section(int n, const std::string& keys) {
    return "[User Menu" + std::to_string(n) + "]\n" + keys;
}

const std::string kTop = "Menu_Type=TOPLEVEL\n";

} // namespace

TEST(UserMenus, TheMenuBarFollowsThePositionRule) {
    struct Case {
        const char* name;
        std::string ini;
        std::string bar; // after the five standard menus; "|" the right end
    };
    // In these cases a menu stands left of Help as long as no number before it is missing. With
    // menu 2 present only as a cascade, menu 3 is still left of Help; with menu 2 absent, menu 3
    // goes to its right.
    const Case cases[] = {
        {"no user menus", "", "| &Help"},
        {"menus 1 and 2 top level",
         section(1, kTop + "Menu_Name=One\nItem1=a,x\n") +
             section(2, kTop + "Menu_Name=Two\nItem1=b,y\n"),
         "One Two | &Help"},
        {"menu 1 top level with menu 2 as its cascade, menu 3 top level",
         section(1, kTop + "Menu_Name=One\nItem1=MENU,User Menu2\n") +
             section(2, "Menu_Name=Two\nItem1=b,y\n") +
             section(3, kTop + "Menu_Name=Three\nItem1=c,z\n"),
         "One Three | &Help"},
        {"menu 1 absent, menu 2 top level", section(2, kTop + "Menu_Name=Two\nItem1=b,y\n"),
         "| &Help Two"},
        {"menus 1 and 3 top level, menu 2 absent",
         section(1, kTop + "Menu_Name=One\nItem1=a,x\n") +
             section(3, kTop + "Menu_Name=Three\nItem1=c,z\n"),
         "One | &Help Three"},
        {"only TOPLEVEL in capitals is top level",
         section(1, "Menu_Type=toplevel\nMenu_Name=One\nItem1=a,x\n") +
             section(2, "Menu_Type=TopLevel\nMenu_Name=Two\nItem1=b,y\n"),
         "| &Help"},
        {"a top-level menu without a name ends the building",
         section(1, kTop + "Item1=a,x\n") + section(2, kTop + "Menu_Name=Two\nItem1=b,y\n"),
         "| &Help"},
        {"a top-level menu named as a cascade shows only inside it",
         section(1, kTop + "Menu_Name=One\nItem1=MENU,User Menu3\n") +
             section(3, kTop + "Menu_Name=Three\nItem1=c,z\n"),
         "One | &Help"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The menus come from the settings given to this browser, so each case needs one of its
        // own.
        Browser b(c.ini);
        ASSERT_TRUE(b.start());
        // Both views are compared because the menu object can have the right order while the bar
        // is drawn differently.
        EXPECT_EQ(std::string(kStandard) + " " + withoutMark(c.bar), barOf(b));
        EXPECT_EQ(std::string(kStandard) + " " + c.bar, drawnBarOf(b));
    }
}

TEST(UserMenus, ItemsSeparatorsAndCascades) {
    struct Case {
        const char* name;
        std::string ini;
        std::string items; // of menu 1
    };
    // An id follows from the key number, not from the position shown: in the first case the
    // separator uses up number 2, so the next command is 10003. An entry that is left out also
    // keeps its number and does not end the menu, which is why the case with five bad cascades
    // still reaches "a:10006". Only a missing or empty key ends it.
    const Case cases[] = {
        {"commands take their key numbers around a separator",
         section(1, kTop + "Menu_Name=&Sites\nItem1=&Home,http://h/\nItem2=SEPARATOR,ignored\n"
                           "Item3=&News,http://n/\n"),
         "&Home:10001 - &News:10003"},
        {"the first empty key ends the menu",
         section(1, kTop + "Menu_Name=S\nItem1=a,x\nItem3=c,z\n"), "a:10001"},
        {"a cascade is labelled with its menu's name",
         section(1, kTop + "Menu_Name=S\nItem1=MENU,User Menu2\nItem2=b,y\n") +
             section(2, "Menu_Name=&More\nItem1=SEPARATOR\nItem2=deep,d\n"),
         "&More{- deep:10102} b:10002"},
        {"a menu that names itself is left out of itself",
         section(1, kTop + "Menu_Name=S\nItem1=MENU,User Menu1\nItem2=a,x\n"), "a:10002"},
        {"a loop of cascades builds each menu once",
         section(1, kTop + "Menu_Name=S\nItem1=MENU,User Menu2\n") +
             section(2, "Menu_Name=Two\nItem1=MENU,User Menu1\nItem2=b,y\n"),
         "Two{b:10102}"},
        {"a menu named by two cascades is built for the first",
         section(1, kTop + "Menu_Name=S\nItem1=MENU,User Menu2\nItem2=MENU,User Menu2\n") +
             section(2, "Menu_Name=Two\nItem1=b,y\n"),
         "Two{b:10101}"},
        {"cascades that name no user menu are left out",
         section(1, kTop + "Menu_Name=S\nItem1=MENU,User Menu11\nItem2=MENU,User Menu0\n"
                           "Item3=MENU,Other\nItem4=MENU\nItem5=MENU,User Menu-2\nItem6=a,x\n"),
         "a:10006"},
        {"the cascade pattern takes blanks and a sign",
         section(1, kTop + "Menu_Name=S\nItem1=MENU,User   Menu +2\n") +
             section(2, "Menu_Name=Two\nItem1=b,y\n"),
         "Two{b:10101}"},
        {"a command without a comma keeps its label",
         section(1, kTop + "Menu_Name=S\nItem1=Label only\n"), "Label only:10001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Browser b(c.ini);
        ASSERT_TRUE(b.start());
        // Slots count from 0 and menus from 1, so menu 1 is in slot 0.
        ASSERT_NE(nullptr, b.frame()->userMenu[0]);
        EXPECT_EQ(c.items, itemsOf(b.frame()->userMenu[0]));
    }
}

TEST(UserMenus, CommandIds) {
    // The id is 10000 plus 100 for each menu before this one plus the item number: menu 10, item
    // 40 gives 10000 + 900 + 40 = 10940.
    EXPECT_EQ(10001, GetMenuId(1, 1));
    EXPECT_EQ(10940, GetMenuId(10, 40));
    EXPECT_EQ(-1, GetMenuId(0, 1));
    EXPECT_EQ(-1, GetMenuId(11, 1));
    int item = 0;
    // The way back: 10205 lies 205 above the base, which is two full hundreds and 5, so it is item
    // 5 of menu 3.
    EXPECT_EQ(3, UserMenuOfId(10205, &item));
    EXPECT_EQ(5, item);
    EXPECT_EQ(10, UserMenuOfId(10999, &item));
    EXPECT_EQ(99, item);
    // Multiples of 100 would mean item 0, which no menu has, so they belong to no menu even inside
    // the range. The others lie outside it.
    for (UINT id : {10000u, 10100u, 11000u, 11001u, 32809u, 5u})
        EXPECT_EQ(0, UserMenuOfId(id, &item)) << id;
}

TEST(UserMenus, ItemsAfterTheFortiethAreDisabledAndTheLoopStopsBeforeTheNextMenusIds) {
    std::string keys = kTop + "Menu_Name=Many\n";
    // A menu has room for 99 ids before the next menu's hundred begins, so 120 keys are enough to
    // run past it. Item 101 would get 10101, the first id of menu 2.
    for (int i = 1; i <= 120; ++i)
        keys += "Item" + std::to_string(i) + "=item " + std::to_string(i) + ",x\n";
    Browser b(section(1, keys));
    ASSERT_TRUE(b.start());
    CMenu* menu = b.frame()->userMenu[0];
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(kUserMenuItemLimit, menu->GetMenuItemCount());
    // Going on to 45 covers both sides of the limit: items past 40 are present in the menu but
    // cannot be chosen.
    for (int i = 1; i <= 45; ++i)
        EXPECT_EQ(i <= 40, b.enabled(static_cast<UINT>(GetMenuId(1, i)))) << i;
    // GetMenuState returns this value when there is no item with the id.
    EXPECT_EQ(0xFFFFFFFFu, b.menuState(10101)) << "no item of menu 1 takes menu 2's first id";
}

TEST(UserMenus, HighlightsAreRecordedPerMenu) {
    Browser b(section(1, kTop + "Menu_Name=S\nItem1=a,x\nItem2=MENU,User Menu2\n") +
              section(2, "Menu_Name=Two\nItem1=b,y\n"));
    ASSERT_TRUE(b.start());
    CMainFrame* f = b.frame();
    HMENU one = f->userMenu[0]->GetSafeHmenu();
    HMENU two = f->userMenu[1]->GetSafeHmenu();
    // Both selections are made before either slot is read, so the check also shows that the second
    // did not overwrite the first.
    f->OnMenuSelect(10001, 0, one);
    f->OnMenuSelect(10101, 0, two);
    EXPECT_EQ(10001, f->lastMenuItemSelected[0]);
    EXPECT_EQ(10101, f->lastMenuItemSelected[1]) << "a cascade's item in its own slot";
    // Closing, no menu, and ids outside the range change nothing.
    f->OnMenuSelect(10002, 0xFFFF, one);
    f->OnMenuSelect(10002, 0, nullptr);
    f->OnMenuSelect(9999, 0, one);
    f->OnMenuSelect(11001, 0, one);
    EXPECT_EQ(10001, f->lastMenuItemSelected[0]);
    // The framework's prompts never reach the progress line.
    f->m_wndStatusBar.SetPaneText(0, "kept");
    f->OnMenuSelect(10001, 0, one);
    EXPECT_EQ(CString("kept"), f->m_wndStatusBar.GetPaneText(0));
}

TEST(UserMenus, ChoosingAnItemLoadsItsAddressAsTheFileSaysNow) {
    Browser b;
    b.home.write("one.html", "<title>One</title>first");
    b.home.write("two.html", "<title>Two</title>second");
    const std::string one = "file://" + b.home.path("one.html");
    const std::string two = "file://" + b.home.path("two.html");
    // The file must be complete before the start, which builds the menu and fixes its labels; the
    // addresses are read again at each choice.
    b.home.write("wveltra.ini",
                 section(1, kTop + "Menu_Name=&Sites\nItem1=&Page," + one + "\nItem2=Empty\n"));
    ASSERT_TRUE(b.start());
    // The highlight recorded last does not decide which item runs.
    b.frame()->OnMenuSelect(10002, 0, b.frame()->userMenu[0]->GetSafeHmenu());
    // Load to Disk does not apply to user menus.
    b.command(ID_OPTIONS_BINARYTRANSFERMODE);
    b.command(10001);
    EXPECT_EQ("One", b.title());
    EXPECT_TRUE(b.modals.empty()) << "no file name was asked for";
    // The command is a toggle, so a second call switches the mode off again for the rest of the
    // test.
    b.command(ID_OPTIONS_BINARYTRANSFERMODE);

    // A changed address takes effect at once, under the old label.
    b.home.write("wveltra.ini",
                 section(1, kTop + "Menu_Name=&Sites\nItem1=&Other label," + two + "\n"));
    b.command(10001);
    EXPECT_EQ("Two", b.title());
    CString label;
    // The menu is not rebuilt when the file changes, so the label from the start remains although
    // the address behind it is new.
    b.frame()->userMenu[0]->GetMenuString(10001, label, MF_BYCOMMAND);
    EXPECT_EQ(CString("&Page"), label);

    // A key that has become empty does nothing.
    b.home.write("wveltra.ini", section(1, kTop + "Menu_Name=&Sites\n"));
    b.command(10001);
    // The page loaded before must stay, since the item now has no address to load.
    EXPECT_EQ("Two", b.title());

    // The address ends at character 255 of the value.
    const std::string longLabel = "&" + std::string(253 - one.size(), 'L');
    ASSERT_EQ(255u, (longLabel + "," + one).size());
    // The extra "x" is character 256. If it were kept, the address would end in "one.htmlx" and
    // page One would not load.
    b.home.write("wveltra.ini",
                 section(1, kTop + "Menu_Name=&Sites\nItem1=" + longLabel + "," + one + "x\n"));
    b.command(10001);
    EXPECT_EQ("One", b.title());
    // None of the choices, not even the one with the empty key, may have put up a message.
    EXPECT_TRUE(b.messages().empty());
}
