// The input tests post to windows, through Qt's event queue as the user's
// comes.
#include "platform/testing/input.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "platform/user/wndimpl.h"

namespace platform {

// The event is queued, so the handler runs once the event loop gets to it, not before this
// returns. A message that is not listed becomes a plain move.
void PostMouse(CWnd* pWnd, UINT message, CPoint point, UINT nFlags) {
    QWidget* client = pWnd ? pWnd->impl()->client : nullptr;
    if (!client)
        return;
    QEvent::Type type = QEvent::MouseMove;
    Qt::MouseButton button = Qt::NoButton;
    switch (message) {
    case WM_LBUTTONDOWN:
        type = QEvent::MouseButtonPress;
        button = Qt::LeftButton;
        break;
    case WM_LBUTTONUP:
        type = QEvent::MouseButtonRelease;
        button = Qt::LeftButton;
        break;
    case WM_RBUTTONDOWN:
        type = QEvent::MouseButtonPress;
        button = Qt::RightButton;
        break;
    case WM_RBUTTONUP:
        type = QEvent::MouseButtonRelease;
        button = Qt::RightButton;
        break;
    default:
        break;
    }
    // Qt expects the buttons held after the event: a press includes its own button, a release no
    // longer does.
    Qt::MouseButtons buttons;
    if (type == QEvent::MouseButtonPress)
        buttons = button;
    QPointF local(point.x, point.y);
    // postEvent takes ownership of the event, which must therefore come from the heap.
    QCoreApplication::postEvent(client,
                                new QMouseEvent(type, local, client->mapToGlobal(local), button,
                                                buttons, wnd_internal::modifiersOf(nFlags)));
}

void PostClick(CWnd* pWnd, CPoint point, UINT nFlags) {
    PostMouse(pWnd, WM_LBUTTONDOWN, point, nFlags);
    PostMouse(pWnd, WM_LBUTTONUP, point, nFlags);
}

// The event carries no text, so the client widget calls OnKeyDown but not OnChar.
void PostKey(CWnd* pWnd, UINT nVirtKey, UINT nFlags) {
    QWidget* client = pWnd ? pWnd->impl()->client : nullptr;
    if (!client)
        return;
    QCoreApplication::postEvent(client,
                                new QKeyEvent(QEvent::KeyPress, wnd_internal::qtKey(nVirtKey),
                                              wnd_internal::modifiersOf(nFlags)));
}

// Goes to whichever Qt widget has the focus, which may be a control embedded in a window; without
// a focus widget nothing is posted.
void PostKeyToFocus(UINT nVirtKey, UINT nFlags) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return;
    QCoreApplication::postEvent(focus,
                                new QKeyEvent(QEvent::KeyPress, wnd_internal::qtKey(nVirtKey),
                                              wnd_internal::modifiersOf(nFlags)));
}

// The delta travels as the vertical angle delta, the value that the client widget's wheelEvent
// reads; the position is a fixed point just inside the client area.
void PostWheel(CWnd* pWnd, short zDelta, UINT nFlags) {
    QWidget* client = pWnd ? pWnd->impl()->client : nullptr;
    if (!client)
        return;
    QPointF local(1, 1);
    QCoreApplication::postEvent(client, new QWheelEvent(local, client->mapToGlobal(local), QPoint(),
                                                        QPoint(0, zDelta), Qt::NoButton,
                                                        wnd_internal::modifiersOf(nFlags),
                                                        Qt::NoScrollPhase, false));
}

void PostDropFiles(CWnd* pWnd, const std::vector<std::string>& names) {
    if (!pWnd || names.empty())
        return;
    // The handle passes to the receiver along with the message, and OnDropFiles releases it by
    // default. If the post is refused nobody receives it, so it is released here.
    HDROP h = wnd_internal::makeDrop(names);
    if (!pWnd->PostMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(h), 0))
        DragFinish(h);
}

} // namespace platform
