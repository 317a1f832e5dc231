// The whole browser in the test's process: the application object started
// from a wveltra.ini in a private settings folder, its windows offscreen,
// every modal window answered by the test, and its shut-down.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/history.h"
#include "app/mainfrm.h"
#include "app/wveltra.h"
#include "fixtures.h"
#include "platform/kernel/profile.h"
#include "platform/testing/input.h"
#include "platform/testing/modal.h"
#include "platform/testing/profile.h"
#include "platform/testing/windows.h"
#include "platform/user/controls.h"
#include "platform/user/menu.h"
#include "platform/user/msgbox.h"
#include "resources/resource.h"
#include "view/winvevw.h"

class Browser {
  public:
    explicit Browser(const std::string& ini = "") {
        home.write("wveltra.ini", ini);
        // The framework's profile is the file named after the program; here
        // it is made the same file as wveltra.ini, as it is for wveltra.
        platform::SetAppProfileName("wveltra.INI");
        previous_ = platform::SetModalResponder([this](const platform::ModalRequest& r) {
            modals.push_back(r);
            if (r.kind == "Dialog" && onDialog)
                return onDialog(r);
            if (r.kind == "ChooseFont" && onFont)
                return onFont(r);
            if (r.kind == "MessageBox")
                return IDOK;
            return IDCANCEL;
        });
    }
    ~Browser() {
        stop();
        platform::SetModalResponder(previous_);
        platform::SetAppProfileName(nullptr);
    }
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    bool start() {
        running_ = true;
        bool ok = theApp.InitInstance() != FALSE;
        platform::ProcessPendingMessages();
        return ok;
    }
    // Closes the main window and runs the application's shut-down.
    int stop() {
        if (!running_)
            return 0;
        running_ = false;
        if (CMainFrame* f = frame())
            f->SendMessage(WM_CLOSE);
        platform::ProcessPendingMessages();
        return theApp.ExitInstance();
    }

    CMainFrame* frame() const { return MainFrame(); }
    CWinveltrView* view() const { return frame() ? frame()->ActiveView() : nullptr; }
    CWinveltrDoc* doc() const { return view() ? view()->GetDocument() : nullptr; }
    std::string url() const { return doc() && doc()->getURL() ? doc()->getURL()->c_str() : ""; }
    std::string title() const {
        return doc() && doc()->getTitle() ? doc()->getTitle()->c_str() : "";
    }

    // A command as the menu, the toolbar or a key sends it.
    void command(UINT id) {
        frame()->SendMessage(WM_COMMAND, id);
        platform::ProcessPendingMessages();
    }
    // The menu item's state as its pop-up shows it: MF_CHECKED, MF_GRAYED.
    UINT menuState(UINT id) {
        CMenu* bar = frame()->GetMenu();
        for (int i = 0; bar && i < bar->GetMenuItemCount(); ++i)
            updatePopups(bar->GetSubMenu(i), static_cast<UINT>(i));
        return bar ? bar->GetMenuState(id, MF_BYCOMMAND) : 0xFFFFFFFF;
    }
    bool checked(UINT id) { return (menuState(id) & MF_CHECKED) != 0; }
    bool enabled(UINT id) { return (menuState(id) & (MF_GRAYED | MF_DISABLED)) == 0; }

    // A field of the title bar (IDC_DOCTITLE, IDC_DOCURL) or of the search bar.
    std::string text(CWnd& bar, UINT id) const {
        CString s;
        if (CWnd* w = bar.GetDlgItem(static_cast<int>(id)))
            w->GetWindowText(s);
        return s.c_str();
    }
    std::string titleField() const { return text(frame()->m_wndDocTitleBar, IDC_DOCTITLE); }
    std::string urlField() const { return text(frame()->m_wndDocTitleBar, IDC_DOCURL); }

    // The shown page's first object whose text holds `text`; with `link`, the
    // first such that is a link. Null when there is none.
    CHyperTextObj* objectWithText(const std::string& text, bool link) const {
        for (CHyperTextObj* o = doc() ? doc()->GetObjList() : nullptr; o; o = o->Next())
            if ((!link || o->getAnchor()) && o->GetString() &&
                o->GetString()->Find(text.c_str()) >= 0)
                return o;
        return nullptr;
    }
    // Clicks `o` where the layout put it, as the user would, and runs what
    // the click starts.
    void click(CHyperTextObj* o) {
        CPoint s = view()->GetScrollPosition();
        platform::PostClick(view(), CPoint(o->m_rect.left + 2 - s.x, o->m_rect.top + 2 - s.y));
        platform::ProcessPendingMessages();
    }

    // The messages shown in message boxes, in order.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& m : modals)
            if (m.kind == "MessageBox")
                out.push_back(m.text);
        return out;
    }

    ScopedHome home;
    std::vector<platform::ModalRequest> modals;
    std::function<int(const platform::ModalRequest&)> onDialog;
    std::function<int(const platform::ModalRequest&)> onFont;

  private:
    void updatePopups(CMenu* popup, UINT index) {
        if (!popup)
            return;
        frame()->OnInitMenuPopup(popup, index, FALSE);
        for (int i = 0; i < popup->GetMenuItemCount(); ++i)
            if (popup->GetMenuItemID(i) == 0xFFFFFFFF)
                updatePopups(popup->GetSubMenu(i), static_cast<UINT>(i));
    }
    platform::ModalResponder previous_;
    bool running_ = false;
};

// Answers the Open URL dialog with `address`.
inline int AnswerOpenURL(const platform::ModalRequest& r, const std::string& address) {
    CWnd* dialog = CWnd::FromHandle(r.window);
    CWnd* combo = dialog ? dialog->GetDlgItem(static_cast<int>(IDC_URLCOMBO)) : nullptr;
    if (!combo)
        return IDCANCEL;
    combo->SetWindowText(address.c_str());
    return IDOK;
}
