/*
 * Keeps two tables of handlers by command id, one for running commands and one for updating their
 * display. OnCmdMsg searches the table its code selects, and DoUpdate asks it twice: first for an
 * update handler, then whether a command handler exists.
 */
#include "platform/base/cmdtarget.h"

void CCmdTarget::AddCommand(UINT nID, CommandHandler handler) {
    // Replacing in place keeps ids unique, so the first match in OnCmdMsg is the only one.
    for (auto& c : commands_)
        if (c.first == nID) {
            c.second = std::move(handler);
            return;
        }
    commands_.emplace_back(nID, std::move(handler));
}

void CCmdTarget::AddUpdate(UINT nID, UpdateHandler handler) {
    for (auto& u : updates_)
        if (u.first == nID) {
            u.second = std::move(handler);
            return;
        }
    updates_.emplace_back(nID, std::move(handler));
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, CCmdUI* pCmdUI) {
    if (nCode == CN_UPDATE_COMMAND_UI) {
        for (auto& u : updates_)
            if (u.first == nID && u.second) {
                // A copy: the handler may register handlers itself.
                UpdateHandler h = u.second;
                h(pCmdUI);
                return TRUE;
            }
        return FALSE;
    }
    for (auto& c : commands_)
        if (c.first == nID && c.second) {
            if (!pCmdUI) {
                // Copied because the handler may register others, which can move the vector's
                // elements.
                CommandHandler h = c.second;
                h();
            }
            return TRUE;
        }
    return FALSE;
}

void CCmdUI::DoUpdate(CCmdTarget* target, BOOL bDisableIfNoHndler) {
    m_bEnableChanged = FALSE;
    if (!target)
        return;
    if (target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this))
        return;
    // Passing this makes the call a question, so no command runs.
    if (bDisableIfNoHndler && !m_bEnableChanged)
        Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this));
}
