// Command targets and command routing.
//
// A class that handles commands registers its handlers in its constructor, in
// place of a message map: AddCommand(id, handler) for the command itself and
// AddUpdate(id, handler) for its update handler, which enables or checks the
// command's menu item or button through a CCmdUI. Routing follows the
// framework's order: the active view, then its document, then the frame, then
// the application. A command that has an update handler somewhere on the
// route is left to it; one without an update handler is enabled when it has a
// command handler on the route, and disabled when it has neither.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/base/object.h"

constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;

class CCmdTarget;

// The user interface of one command (menu item, button) during an update.
// Later bars and menus derive from it to show the state; the base records it.
class CCmdUI {
  public:
    explicit CCmdUI(UINT id = 0) : m_nID(id) {}
    virtual ~CCmdUI() = default;

    virtual void Enable(BOOL bOn = TRUE) {
        m_bEnabled = bOn;
        m_bEnableChanged = TRUE;
    }
    // 0 unchecked, 1 checked, 2 indeterminate.
    virtual void SetCheck(int nCheck = 1) { m_nCheck = nCheck; }

    // Asks the route starting at `target` for the command's state and applies
    // the framework's rule for commands without an update handler.
    void DoUpdate(CCmdTarget* target, BOOL bDisableIfNoHndler = TRUE);

    UINT m_nID;
    BOOL m_bEnabled = FALSE;
    BOOL m_bEnableChanged = FALSE;
    int m_nCheck = 0;
};

class CCmdTarget : public CObject {
  public:
    using CommandHandler = std::function<void()>;
    using UpdateHandler = std::function<void(CCmdUI*)>;

    ~CCmdTarget() override = default;

    // Routes one command. nCode CN_COMMAND with a null pCmdUI runs the
    // handler; CN_COMMAND with a CCmdUI only asks whether a handler exists;
    // CN_UPDATE_COMMAND_UI runs the update handler. TRUE when handled (or,
    // when asking, when a handler exists). Derived targets extend the route
    // and call this for their own table.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, CCmdUI* pCmdUI);

  protected:
    CCmdTarget() = default;
    // A later registration for the same id replaces the earlier one.
    void AddCommand(UINT nID, CommandHandler handler);
    void AddUpdate(UINT nID, UpdateHandler handler);

  private:
    std::vector<std::pair<UINT, CommandHandler>> commands_;
    std::vector<std::pair<UINT, UpdateHandler>> updates_;
};
