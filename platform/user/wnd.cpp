// The window itself: its widgets and backing image, the layer's paint
// message, input reaching the handlers, scroll bars, and destruction once no
// handler runs.
#include "platform/user/wnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMargins>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "platform/kernel/codepage.h"
#include "platform/kernel/windowhooks.h"
#include "platform/testing/windows.h"
#include "platform/user/hwnd.h"
#include "platform/user/wndimpl.h"

namespace {

// Maps each live handle to its window. Create adds an entry, DestroyWindow and the destructor
// erase it, and Impl::transfer points it at another object. Code that may destroy windows must not
// hold an iterator across the call.
std::unordered_map<HWND, CWnd*>& handles() {
    static std::unordered_map<HWND, CWnd*> map;
    return map;
}

// A window whose destruction waits until no handler of any window runs; with deleteObject set, the
// object itself is deleted afterwards.
struct IdleDestroy {
    CWnd* wnd;
    bool deleteObject;
};

// Requests in the order they were made, at most one for a window. The CWnd destructor takes its
// own entry out, so the list holds no pointer to a deleted object.
std::vector<IdleDestroy>& idleDestroys() {
    static std::vector<IdleDestroy> list;
    return list;
}

// Number of HandlerScope objects alive over all windows, while Impl::busy counts those of one
// window. Zero means that no handler guarded by a scope is on the stack.
int depth = 0;
// Only counts up, so the handle of a destroyed window is not given to a new one, and a stale
// handle finds nothing in the map. It starts above zero because a null handle means no window.
std::uintptr_t nextHandle = 0x100;

// Destroys the windows whose parent is `parent`. Taking one down may take
// (and delete) another, as a view deletes the windows it opened: each is
// looked up again by its handle before it goes.
void destroyChildren(const CWnd* parent) {
    // The handles are copied first because DestroyWindow erases from the map, which would upset a
    // loop running over it.
    std::vector<HWND> children;
    for (auto& [h, w] : handles())
        if (w->GetParent() == parent)
            children.push_back(h);
    for (HWND h : children) {
        auto it = handles().find(h);
        if (it != handles().end() && it->second->GetParent() == parent)
            it->second->DestroyWindow();
    }
}

// Registered on first use and kept, so the number that postPaint posts is the one that
// ClientWidget::event compares with.
QEvent::Type paintEventType() {
    static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
    return t;
}

QEvent::Type messageEventType() {
    static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
    return t;
}

// A message posted to a window: delivered through WindowProc.
struct MessageEvent : QEvent {
    MessageEvent(UINT m, WPARAM w, LPARAM l) : QEvent(messageEventType()), msg(m), wp(w), lp(l) {}
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};

void runIdleDestroys() {
    // Both conditions are tested afresh on each round, since destroying a window runs handlers
    // that may queue more. The entry leaves the list before DestroyWindow: the scope around
    // OnDestroy can bring depth back to zero and enter this function again, which must not find
    // the same window.
    while (depth == 0 && !idleDestroys().empty()) {
        IdleDestroy d = idleDestroys().front();
        idleDestroys().erase(idleDestroys().begin());
        d.wnd->DestroyWindow();
        if (d.deleteObject)
            delete d.wnd;
    }
}

// Counts a running handler of a window; when the last one ends, a destroy
// asked for meanwhile takes place, and then those waiting for idleness.
class HandlerScope {
  public:
    // Every path that calls a window's handlers from outside takes a scope first, so that a
    // DestroyWindow made inside is put off. If a handler (busy 1) sends its own window a message
    // (busy 2) that asks for destruction, the inner scope ends with busy 1 and does nothing; the
    // outer one reaches 0 and destroys.
    explicit HandlerScope(CWnd* w) : w_(w) {
        ++depth;
        ++w_->impl()->busy;
    }
    ~HandlerScope() {
        CWnd::Impl* d = w_->impl();
        // The pending flag and depth are settled before DestroyWindow, which opens a scope of its
        // own and would otherwise count this ended handler as still running. Nothing after the
        // call touches w_ or d, so this code does not need the object to survive it.
        if (--d->busy == 0 && d->destroyPending) {
            d->destroyPending = false;
            --depth;
            w_->DestroyWindow();
        } else {
            --depth;
        }
        if (depth == 0)
            runIdleDestroys();
    }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

  private:
    CWnd* w_;
};

} // namespace

namespace {

// The client area: shows the backing image and takes the input.
class ClientWidget : public QWidget {
  public:
    // Mouse tracking delivers moves while no button is down, which the class cursor depends on.
    // The opaque attribute keeps Qt from clearing the area first, since paintEvent covers it from
    // the backing image.
    ClientWidget(QWidget* parent, CWnd::Impl* d) : QWidget(parent), d_(d) {
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // The widget outlives its window until Qt carries out deleteLater. With d_ null, events that
    // still arrive no longer reach the window's data.
    void detach() { d_ = nullptr; }

  protected:
    void paintEvent(QPaintEvent* e) override {
        if (!d_)
            return;
        // Only copies finished pixels, so uncovering the window does not run OnPaint. The window's
        // own drawing goes into the backing image when the layer's paint event reaches
        // deliverPaint.
        QPainter p(this);
        p.drawImage(e->rect().topLeft(), d_->backing, e->rect());
    }
    void mousePressEvent(QMouseEvent* e) override { mouse(e, false); }
    void mouseReleaseEvent(QMouseEvent* e) override { mouse(e, false); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { mouse(e, true); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!d_)
            return;
        CWnd* w = d_->owner;
        UINT flags = wnd_internal::keyFlags(e->modifiers(), e->buttons());
        CPoint pt(e->position().toPoint().x(), e->position().toPoint().y());
        HandlerScope scope(w);
        // The class cursor comes back on every move unless the handler sets
        // one; while the hourglass shows, it stays whatever the handler does.
        HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
        // Sampled before the handler runs, because afterwards a cursor set by the handler could no
        // longer be told from the one that was there.
        bool waiting = GetCursor() == wait;
        // SetCursor counts a call even when the cursor stays the same. Comparing counts therefore
        // notices a handler that chose the cursor already showing, which comparing handles would
        // miss.
        unsigned before = platform::CursorChanges();
        HCURSOR classCursor = d_->classCursor;
        w->OnMouseMove(flags, pt);
        if (waiting) {
            if (GetCursor() != wait)
                SetCursor(wait);
        } else if (platform::CursorChanges() == before && classCursor && GetCursor() != wait) {
            SetCursor(classCursor);
        }
    }
    void wheelEvent(QWheelEvent* e) override {
        if (!d_)
            return;
        CWnd* w = d_->owner;
        // The wheel handler gets screen coordinates, unlike the button and move handlers, which
        // get client coordinates.
        QPoint g = e->globalPosition().toPoint();
        int delta = e->angleDelta().y();
        // Keeps the later cast to short from wrapping: 40000 becomes 32767 here, where a bare cast
        // would turn it into -25536.
        delta = std::clamp(delta, -32768, 32767);
        HandlerScope scope(w);
        w->OnMouseWheel(wnd_internal::keyFlags(e->modifiers(), e->buttons()),
                        static_cast<short>(delta), CPoint(g.x(), g.y()));
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (!d_)
            return;
        CWnd* w = d_->owner;
        // A key without a virtual key code gives 0 and skips OnKeyDown, but its text may still
        // reach OnChar.
        UINT vk = platform::VirtualKeyOf(e->key());
        UINT flags = e->isAutoRepeat() ? 0x4000 : 0;
        QString text = e->text();
        HandlerScope scope(w);
        if (vk)
            w->OnKeyDown(vk, 1, flags);
        // Only a single printable character goes on to OnChar; control characters such as Enter,
        // Tab or Backspace are reported by OnKeyDown alone. d_ is tested again because OnKeyDown
        // has run in between.
        if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() != 0x7F && d_) {
            // A character that does not convert to exactly one byte of the code page is dropped.
            // The cast to unsigned char keeps upper bytes positive: 0xE9 arrives as 233, not as
            // -23 where char is signed.
            std::string a = platform::QStringToAnsi(text);
            if (a.size() == 1)
                w->OnChar(static_cast<unsigned char>(a[0]), 1, flags);
        }
    }
    // Accepts anything with URLs, since the drop itself sorts out which of them are local files; a
    // drop that holds none is left unaccepted.
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (e->mimeData()->hasUrls())
            e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override {
        if (!d_)
            return;
        std::vector<std::string> names;
        for (const QUrl& u : e->mimeData()->urls())
            if (u.isLocalFile())
                names.push_back(platform::QStringToAnsi(u.toLocalFile()));
        if (names.empty())
            return;
        HDROP h = wnd_internal::makeDrop(std::move(names));
        e->acceptProposedAction();
        CWnd* w = d_->owner;
        HandlerScope scope(w);
        w->OnDropFiles(h);
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            // Tab and Backtab go to the window, not to focus changes.
            keyPressEvent(static_cast<QKeyEvent*>(e));
            return true;
        }
        // The layer's event types are numbers given out at run time, so they are compared with if
        // and not in a switch. For a detached widget the event is swallowed: it counts as handled
        // and reaches no window.
        if (e->type() == messageEventType()) {
            if (d_) {
                auto* m = static_cast<MessageEvent*>(e);
                CWnd* w = d_->owner;
                HandlerScope scope(w);
                w->WindowProc(m->msg, m->wp, m->lp);
            }
            return true;
        }
        if (e->type() == paintEventType()) {
            if (d_) {
                // Cleared before the paint, because postPaint does nothing while the flag is set;
                // an invalidation made inside OnPaint could otherwise not post the next paint.
                d_->paintPosted = false;
                d_->deliverPaint();
            }
            return true;
        }
        return QWidget::event(e);
    }

  private:
    void mouse(QMouseEvent* e, bool dbl) {
        if (!d_)
            return;
        CWnd* w = d_->owner;
        UINT flags = wnd_internal::keyFlags(e->modifiers(), e->buttons());
        CPoint pt(e->position().toPoint().x(), e->position().toPoint().y());
        // True for a double click as well, since only a release counts as not pressed. Without
        // CS_DBLCLKS in the class the second click of the left button thus arrives as another
        // OnLButtonDown, and a right double click arrives as OnRButtonDown.
        bool press = e->type() != QEvent::MouseButtonRelease;
        bool dblOk = dbl && (d_->classStyle & CS_DBLCLKS);
        HandlerScope scope(w);
        if (e->button() == Qt::LeftButton) {
            if (!press)
                w->OnLButtonUp(flags, pt);
            else if (dblOk)
                w->OnLButtonDblClk(flags, pt);
            else
                w->OnLButtonDown(flags, pt);
        } else if (e->button() == Qt::RightButton) {
            if (press)
                w->OnRButtonDown(flags, pt);
            else
                w->OnRButtonUp(flags, pt);
        }
    }

    CWnd::Impl* d_;
};

} // namespace

// The outer widget, which holds the client area, the scroll bars and the menu bar. It turns Qt's
// resize, move and close events into the window's layout and handlers.
class wnd_internal::HostWidget : public QWidget {
  public:
    HostWidget(QWidget* parent, CWnd::Impl* d) : QWidget(parent), d_(d) {}
    void detach() { d_ = nullptr; }

  protected:
    void resizeEvent(QResizeEvent*) override {
        if (d_)
            d_->layoutClient();
    }
    void moveEvent(QMoveEvent* e) override {
        if (!d_)
            return;
        CWnd* w = d_->owner;
        HandlerScope scope(w);
        w->OnMove(e->pos().x(), e->pos().y());
    }
    void closeEvent(QCloseEvent* e) override {
        // Refused in every case, so that Qt does not close the widget by itself. OnClose decides:
        // the default destroys the window, and an override that does not call DestroyWindow keeps
        // it open.
        e->ignore();
        if (!d_)
            return;
        CWnd* w = d_->owner;
        HandlerScope scope(w);
        w->OnClose();
    }

  private:
    CWnd::Impl* d_;
};

namespace {

// Must run before the Impl goes away or the widgets are handed to deleteLater, since both keep a
// raw pointer to it. The cast holds because Create makes the client as a ClientWidget.
void detachWidgets(CWnd::Impl* d) {
    if (d->client)
        static_cast<ClientWidget*>(d->client)->detach();
    if (d->host)
        d->host->detach();
}

// The scroll-bar request (SB_*) of a slider action; false for an action
// that makes none.
bool scrollCodeOf(int action, UINT* code) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        *code = SB_LINEDOWN;
        return true;
    case QAbstractSlider::SliderSingleStepSub:
        *code = SB_LINEUP;
        return true;
    case QAbstractSlider::SliderPageStepAdd:
        *code = SB_PAGEDOWN;
        return true;
    case QAbstractSlider::SliderPageStepSub:
        *code = SB_PAGEUP;
        return true;
    case QAbstractSlider::SliderToMinimum:
        *code = SB_TOP;
        return true;
    case QAbstractSlider::SliderToMaximum:
        *code = SB_BOTTOM;
        return true;
    case QAbstractSlider::SliderMove:
        *code = SB_THUMBTRACK;
        return true;
    default:
        return false;
    }
}

// Hands a move of one of the window's standard bars to its handler.
void scrollBarMoved(CWnd* w, int bar, QScrollBar* sb, int action) {
    UINT code;
    if (!scrollCodeOf(action, &code) || !w->m_hWnd)
        return;
    // Read before the handler, which may move the bar through SetScrollInfo. Qt emits
    // actionTriggered with the slider position already moved but the value not yet taken over, so
    // the last line here settles it. With nPos 10, a line down offers 11; if the handler leaves
    // nPos alone, the bar returns to 10.
    int target = sb->sliderPosition();
    HandlerScope scope(w);
    if (bar == SB_VERT)
        w->OnVScroll(code, static_cast<UINT>(target), nullptr);
    else
        w->OnHScroll(code, static_cast<UINT>(target), nullptr);
    // The window decides where the bar stands.
    if (w->m_hWnd)
        sb->setSliderPosition(w->impl()->info[bar].nPos);
}

// Makes the standard scroll bars that `style` asks for, hidden until a
// range larger than the page shows them.
void createScrollBars(CWnd* w, DWORD style) {
    // The bars are children of the host and are deleted with it. A style without a bar leaves its
    // slot null, and the users of d.bars test for that.
    CWnd::Impl& d = *w->impl();
    if (style & WS_VSCROLL)
        d.bars[SB_VERT] = new QScrollBar(Qt::Vertical, d.host);
    if (style & WS_HSCROLL)
        d.bars[SB_HORZ] = new QScrollBar(Qt::Horizontal, d.host);
    for (int bar = 0; bar < 2; ++bar) {
        QScrollBar* sb = d.bars[bar];
        if (!sb)
            continue;
        sb->hide();
        // The lambda keeps the CWnd pointer for the life of the bar. This holds only while the
        // window stays with the same object, and Impl::transfer refuses windows that have bars.
        QObject::connect(sb, &QScrollBar::actionTriggered, d.host,
                         [w, bar, sb](int action) { scrollBarMoved(w, bar, sb, action); });
    }
}

// What the window manager adds around a top-level window: as it framed
// `like` or another window shown, or room for a title bar and borders while
// it has framed none.
QMargins frameMargins(const QWidget* like) {
    // `like` comes first and so wins over the other windows; a null one is skipped in the loop.
    std::vector<const QWidget*> shown{like};
    for (const QWidget* w : QApplication::topLevelWidgets())
        shown.push_back(w);
    for (const QWidget* w : shown) {
        if (!w || !w->isVisible())
            continue;
        QRect f = w->frameGeometry();
        QRect g = w->geometry();
        // Equal rectangles mean that no frame is known for this window, so the search goes on.
        // With the frame's left edge at 100 and the content's at 108, the left margin is 8.
        if (f != g)
            return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                    f.bottom() - g.bottom()};
    }
    constexpr int kBorder = 8;
    constexpr int kTitle = 32;
    return {kBorder, kTitle, kBorder, kBorder};
}

// Falls back to the primary screen for a point on no screen, and to an empty rectangle when there
// is no screen at all, which keptInside takes as no limit.
QRect workingArea(QPoint at) {
    QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// The frame's corner moved in so that a frame of `size` stands inside `area`
// (at the area's top-left corner when it is larger).
QPoint keptInside(QPoint corner, QSize size, const QRect& area) {
    if (area.isEmpty())
        return corner;
    // QRect::right() is the last column inside, hence the + 1. In an area 1920 wide from 0, a
    // frame 700 wide asked for at 1500 goes to 1919 + 1 - 700 = 1220. The outer max comes last, so
    // the left edge wins when the frame is too wide.
    int x = std::max(area.left(), std::min(corner.x(), area.right() + 1 - size.width()));
    int y = std::max(area.top(), std::min(corner.y(), area.bottom() + 1 - size.height()));
    return {x, y};
}

void placeFrame(QWidget* host, QPoint corner, const QMargins& margins) {
    // The host's size leaves out the window manager's frame; the margins are added so that the
    // whole frame is kept inside.
    QSize frame = host->size().grownBy(margins);
    // A top-level widget's move places its frame.
    host->move(keptInside(corner, frame, workingArea(corner)));
}

// The platform's default place of a top-level window: a cascade from the
// working area's top-left corner, each window made so one step further right
// and down, and a size of at most w by h that keeps the whole frame on the
// screen.
void placeByDefault(QWidget* host, int w, int h) {
    constexpr int kStep = 24;
    constexpr int kSteps = 8;
    static int made = 0;
    QMargins margins = frameMargins(nullptr);
    QRect area = workingArea(QPoint());
    QSize room = area.isEmpty() ? QSize(w, h) : area.size().shrunkBy(margins);
    // The inner max keeps the upper bound of clamp at 1 or more even when the margins leave no
    // room, since clamp needs its bounds in order.
    QSize size(std::clamp(w, 1, std::max(1, room.width())),
               std::clamp(h, 1, std::max(1, room.height())));
    // Steps run 0, 24, 48 up to 168 and then start again at 0 with the ninth window.
    int step = kStep * (made++ % kSteps);
    QSize frame = size.grownBy(margins);
    // A step that would push the frame past the edge is dropped. In an area 600 high from 0, a
    // frame 520 high fits at step 72 (592) but not at 96 (616), so that window goes to the corner.
    if (area.left() + step + frame.width() > area.right() + 1 ||
        area.top() + step + frame.height() > area.bottom() + 1)
        step = 0;
    // The size has to be set before placeFrame, which reads it back from the host.
    host->resize(size);
    placeFrame(host, area.topLeft() + QPoint(step, step), margins);
}

} // namespace

// At most one paint event is queued however often the window is invalidated. The low priority lets
// events of normal priority in the queue go first, so their invalidations gather in one paint.
void CWnd::Impl::postPaint() {
    if (paintPosted || !client)
        return;
    paintPosted = true;
    QCoreApplication::postEvent(client, new QEvent(paintEventType()), Qt::LowEventPriority);
}

void CWnd::Impl::ensureBacking() {
    // While the surface is in use the image must stay as it is, even at the wrong size, because
    // someone is drawing on it.
    if (surface.InUse() || backing.size() == clientSize)
        return;
    // An empty client area still gets a 1 by 1 image, since Qt cannot paint on a null one. The old
    // pixels are kept at the top left and the rest starts white.
    QImage next(clientSize.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    next.fill(Qt::white);
    if (!backing.isNull()) {
        QPainter p(&next);
        p.drawImage(0, 0, backing);
    }
    backing = std::move(next);
}

void CWnd::Impl::deliverPaint() {
    // Windows are painted while shown; a paint asked for during the window's
    // own paint waits for it to end.
    if (painting || update.isEmpty() || !host || !host->isVisible()) {
        return;
    }
    // The scope keeps a DestroyWindow made in OnPaint from removing the window before the region
    // has been settled below.
    HandlerScope scope(owner);
    painting = true;
    paintBegun = false;
    owner->OnPaint();
    painting = false;
    // A paint that took no paint context still validates the window.
    if (!paintBegun) {
        // Without this the region would stay non-empty after such a paint, and the test below
        // would post paint after paint without end.
        update = QRegion();
        erase = false;
    }
    // Catches what is still or again invalid after the paint, including requests turned away while
    // `painting` was set.
    if (!update.isEmpty())
        postPaint();
}

// Shares the host's area among menu bar, client area and scroll bars, and reports a new client
// size. It is called for host resizes, by Create and MoveWindow, and when a bar or the menu bar
// changes.
void CWnd::Impl::layoutClient() {
    if (!host)
        return;
    QSize whole = host->size();
    int extent = host->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    bool v = bars[SB_VERT] && barShown[SB_VERT];
    bool h = bars[SB_HORZ] && barShown[SB_HORZ];
    // A frame's menu bar takes the top rows.
    int top = 0;
    if (menuBar) {
        top = std::min(whole.height(), menuBar->sizeHint().height());
        menuBar->setGeometry(0, 0, whole.width(), top);
    }
    // For a host of 640 by 480 with a menu bar 20 high and both bars 16 thick, the client area is
    // 624 by 444. The max keeps a tiny host from giving negative sizes.
    int cw = std::max(0, whole.width() - (v ? extent : 0));
    int ch = std::max(0, whole.height() - top - (h ? extent : 0));
    client->setGeometry(0, top, cw, ch);
    if (embedded)
        embedded->setGeometry(0, top, cw, ch);
    if (bars[SB_VERT]) {
        bars[SB_VERT]->setGeometry(cw, top, extent, ch);
        bars[SB_VERT]->setVisible(v);
    }
    if (bars[SB_HORZ]) {
        bars[SB_HORZ]->setGeometry(0, top + ch, cw, extent);
        bars[SB_HORZ]->setVisible(h);
    }
    QSize size(cw, ch);
    // An unchanged size ends the layout without OnSize. This also stops the recursion when OnSize
    // calls SetScrollInfo, which may lay out again.
    if (size == clientSize)
        return;
    // Size, backing image and update region are all in place before OnSize, so the handler sees
    // the new state and may invalidate, scroll or change the bars.
    clientSize = size;
    ensureBacking();
    update = QRegion(0, 0, cw, ch);
    erase = true;
    postPaint();
    HandlerScope scope(owner);
    owner->OnSize(SIZE_RESTORED, cw, ch);
}

static int quitCode = 0;

void PostQuitMessage(int nExitCode) {
    // Kept apart from Qt, so that QuitCode can report it even when there is no application object
    // to exit.
    quitCode = nExitCode;
    if (QCoreApplication::instance())
        QCoreApplication::exit(nExitCode);
}

CWnd::CWnd() : impl_(std::make_unique<Impl>()) {
    // The widgets reach the window through Impl::owner, so it has to follow the Impl; transfer
    // sets it anew after swapping.
    impl_->owner = this;
}

// An object must not be deleted while one of its handlers runs, because the HandlerScope still
// reads its Impl at the end. DestroyWhenIdle with deleteObject waits for that moment.
CWnd::~CWnd() {
    auto& idle = idleDestroys();
    idle.erase(std::remove_if(idle.begin(), idle.end(),
                              [this](const IdleDestroy& d) { return d.wnd == this; }),
               idle.end());
    if (m_hWnd) {
        // Deleted without DestroyWindow: the children are destroyed, and this
        // window's widgets go without its handlers.
        destroyChildren(this);
        handles().erase(m_hWnd);
        platform::UnregisterWindow(m_hWnd);
        m_hWnd = nullptr;
    }
    // The Impl dies with this object, but the host lives on until the event loop deletes it, so
    // the widgets must let go of the pointer first.
    detachWidgets(impl_.get());
    if (impl_->host) {
        impl_->host->hide();
        impl_->host->deleteLater();
    }
}

CWnd* CWnd::FromHandle(HWND hWnd) {
    auto it = handles().find(hWnd);
    return it == handles().end() ? nullptr : it->second;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
    (void)cs;
    return TRUE;
}

int CWnd::OnCreate(CREATESTRUCT* lpCreateStruct) {
    (void)lpCreateStruct;
    return 0;
}

BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const CRect& rect,
                  CWnd* pParentWnd, UINT nID, CCreateContext* pContext) {
    // One object stands for one live window at a time; after DestroyWindow it may be created
    // again.
    if (m_hWnd)
        return FALSE;
    platform::EnsureGuiApplication();
    CREATESTRUCT cs{};
    cs.lpCreateParams = pContext;
    cs.hwndParent = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    cs.x = rect.left;
    cs.y = rect.top;
    // CW_USEDEFAULT as the left edge asks for the default place and size.
    bool byDefault = rect.left == CW_USEDEFAULT;
    cs.cx = byDefault ? CW_USEDEFAULT : rect.Width();
    cs.cy = byDefault ? CW_USEDEFAULT : rect.Height();
    cs.style = static_cast<LONG>(dwStyle);
    cs.lpszName = lpszWindowName;
    cs.lpszClass = lpszClassName;
    // PreCreateWindow may change the structure, so the class, style, title, position and size are
    // read from cs from here on and not from the arguments.
    if (!PreCreateWindow(cs))
        return FALSE;
    Impl& d = *impl_;
    // Registered once and used for each window whose class name findClass does not know.
    static const std::string defaultClass =
        AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW),
                            reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const wnd_internal::WindowClass* wc = wnd_internal::findClass(cs.lpszClass);
    if (!wc)
        wc = wnd_internal::findClass(defaultClass.c_str());
    d.classStyle = wc ? wc->style : 0;
    d.classCursor = wc ? wc->cursor : nullptr;
    d.classBrush = wc ? wc->brush : nullptr;
    m_dwStyle = static_cast<DWORD>(cs.style);
    m_nID = nID;
    m_pParent = pParentWnd;
    // Only a WS_CHILD window whose parent has a client area is placed inside it. Any other becomes
    // a top-level widget without a Qt parent, while m_pParent still records the parent.
    bool child = (m_dwStyle & WS_CHILD) && pParentWnd && pParentWnd->impl_->client;
    d.host = new wnd_internal::HostWidget(child ? pParentWnd->impl_->client : nullptr, &d);
    d.client = new ClientWidget(d.host, &d);
    createScrollBars(this, m_dwStyle);
    int x = cs.x == CW_USEDEFAULT ? 0 : cs.x;
    int y = cs.y == CW_USEDEFAULT ? 0 : cs.y;
    // A width or height that is zero or negative is replaced by 640 or 480, as both are for the
    // default place.
    int w = cs.cx <= 0 || cs.x == CW_USEDEFAULT ? 640 : cs.cx;
    int h = cs.cy <= 0 || cs.x == CW_USEDEFAULT ? 480 : cs.cy;
    if (cs.x == CW_USEDEFAULT && !child)
        placeByDefault(d.host, w, h);
    else
        d.host->setGeometry(x, y, w, h);
    if (cs.lpszName)
        d.host->setWindowTitle(platform::AnsiToQString(cs.lpszName));
    // The handle is registered before OnCreate, so that the handler can already use it, create
    // children and post messages.
    m_hWnd = reinterpret_cast<HWND>(nextHandle++);
    handles()[m_hWnd] = this;
    platform::RegisterWindow(m_hWnd, d.host);
    int created;
    {
        // A DestroyWindow called in OnCreate is carried out when this scope ends. d.host is then
        // null, which the layout and showing steps below test for.
        HandlerScope scope(this);
        created = OnCreate(&cs);
    }
    if (created == -1) {
        DestroyWindow();
        return FALSE;
    }
    // A hidden widget gets its resize event only when shown, so the first layout is made here by
    // hand.
    d.layoutClient();
    if (m_dwStyle & WS_VISIBLE)
        ShowWindow(SW_SHOW);
    else if (d.host)
        // A hidden child stays hidden when its parent is shown.
        d.host->hide();
    return TRUE;
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd)
        return FALSE;
    Impl& d = *impl_;
    // While a handler of this window runs, the request is only noted and TRUE returned; the handle
    // stays valid until the outermost HandlerScope ends and calls again.
    if (d.busy > 0) {
        d.destroyPending = true;
        return TRUE;
    }
    // Children go first.
    destroyChildren(this);
    {
        HandlerScope scope(this);
        OnDestroy();
    }
    // OnDestroy may have asked again; the window goes now in any case.
    d.destroyPending = false;
    // The handle goes first, so that lookups no longer find a window whose widgets are being taken
    // down.
    handles().erase(m_hWnd);
    platform::UnregisterWindow(m_hWnd);
    m_hWnd = nullptr;
    detachWidgets(&d);
    if (d.host) {
        // Hidden at once because the deletion comes later. deleteLater is needed since this may
        // run inside an event of that very widget; the client area and bars are its children and
        // go with it.
        d.host->hide();
        d.host->deleteLater();
        d.host = nullptr;
    }
    d.client = nullptr;
    d.bars[0] = d.bars[1] = nullptr;
    d.embedded = nullptr;
    // SetWindowText and GetWindowText prefer these callbacks, which must not outlive the embedded
    // widget they serve.
    d.setText = nullptr;
    d.getText = nullptr;
    // Last, and nothing after it touches the object or d.
    PostNcDestroy();
    return TRUE;
}

BOOL CWnd::ShowWindow(int nCmdShow) {
    Impl& d = *impl_;
    if (!d.host)
        return FALSE;
    BOOL was = d.host->isVisible() ? TRUE : FALSE;
    // For a child the answer is its own state as the parent sees it, so a shown child in a hidden
    // parent counts as having been visible.
    if (m_pParent && (m_dwStyle & WS_CHILD))
        was = d.host->isVisibleTo(d.host->parentWidget()) ? TRUE : FALSE;
    if (nCmdShow == SW_HIDE) {
        d.host->hide();
        m_dwStyle &= ~WS_VISIBLE;
    } else {
        d.host->show();
        m_dwStyle |= WS_VISIBLE;
        // deliverPaint leaves the region alone while the window is hidden, so the paint that was
        // held back is posted again here.
        if (!d.update.isEmpty())
            d.postPaint();
    }
    return was;
}

BOOL CWnd::IsWindowVisible() const {
    return impl_->host && impl_->host->isVisible();
}

void CWnd::GetClientRect(CRect* pRect) const {
    if (pRect)
        *pRect = CRect(0, 0, impl_->clientSize.width(), impl_->clientSize.height());
}

void CWnd::GetWindowRect(CRect* pRect) const {
    if (!pRect || !impl_->host)
        return;
    // Size and position are those of the host without the window manager's frame, although the
    // host includes the menu bar and scroll bars.
    QRect g = impl_->host->geometry();
    QPoint tl = impl_->host->mapToGlobal(QPoint(0, 0));
    *pRect = CRect(tl.x(), tl.y(), tl.x() + g.width(), tl.y() + g.height());
}

void CWnd::ClientToScreen(CPoint* pPoint) const {
    if (!pPoint || !impl_->client)
        return;
    QPoint at = impl_->client->mapToGlobal(QPoint(pPoint->x, pPoint->y));
    pPoint->x = at.x();
    pPoint->y = at.y();
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
    (void)bRepaint;
    if (!impl_->host)
        return;
    impl_->host->setGeometry(x, y, std::max(0, nWidth), std::max(0, nHeight));
    // Hidden widgets get their resize event only when shown; the client area
    // follows at once.
    impl_->layoutClient();
}

CWnd* CWnd::GetDlgItem(int nID) const {
    // Looks at direct children only. The map has no order, so when two children share an id,
    // either may be returned.
    for (auto& [h, w] : handles())
        if (w->m_pParent == this && w->m_nID == static_cast<UINT>(nID))
            return w;
    return nullptr;
}

CWnd* CWnd::SetFocus() {
    if (!impl_->client)
        return nullptr;
    // The focus goes with its top-level window, which becomes the active one
    // when it is shown.
    QWidget* top = impl_->client->window();
    if (top->isVisible() && !top->isActiveWindow())
        top->activateWindow();
    // With an embedded widget the focus passes on to it, because EmbedWidget made it the client's
    // focus proxy. The previous focus window is not reported; the result is null in every case.
    impl_->client->setFocus();
    return nullptr;
}

void CWnd::SetWindowText(LPCSTR lpszString) {
    if (impl_->setText) {
        impl_->setText(lpszString ? lpszString : "");
        return;
    }
    if (impl_->host)
        impl_->host->setWindowTitle(platform::AnsiToQString(lpszString ? lpszString : ""));
}

int CWnd::GetWindowText(LPSTR lpszString, int nMaxCount) const {
    CString s;
    GetWindowText(s);
    if (!lpszString || nMaxCount <= 0)
        return 0;
    // nMaxCount includes the terminator: with "Hello" and 4, three characters and the zero are
    // written and 3 is returned.
    int n = std::min(s.GetLength(), nMaxCount - 1);
    std::memcpy(lpszString, s.c_str(), static_cast<std::size_t>(n));
    lpszString[n] = '\0';
    return n;
}

void CWnd::GetWindowText(CString& rString) const {
    if (impl_->getText) {
        rString = impl_->getText().c_str();
        return;
    }
    rString = impl_->host ? platform::QStringToAnsi(impl_->host->windowTitle()).c_str() : "";
}

void CWnd::Invalidate(BOOL bErase) {
    InvalidateRect(nullptr, bErase);
}

void CWnd::InvalidateRect(const CRect* pRect, BOOL bErase) {
    Impl& d = *impl_;
    if (!m_hWnd)
        return;
    QRect all(0, 0, d.clientSize.width(), d.clientSize.height());
    // Clipped to the client area; a rectangle wholly outside it changes nothing and posts no
    // paint.
    QRect r = pRect ? QRect(pRect->left, pRect->top, pRect->Width(), pRect->Height()) & all : all;
    if (r.isEmpty())
        return;
    d.update += r;
    // One flag serves the whole region and is only ever raised here, so a later call with FALSE
    // does not cancel an erase already asked for.
    if (bErase)
        d.erase = true;
    d.postPaint();
}

void CWnd::ValidateRect(const CRect* pRect) {
    Impl& d = *impl_;
    if (!pRect) {
        d.update = QRegion();
        d.erase = false;
        return;
    }
    // Only the region shrinks; the erase flag stays, as other parts may still need it.
    d.update -= QRect(pRect->left, pRect->top, pRect->Width(), pRect->Height());
}

void CWnd::ScrollWindow(int xAmount, int yAmount) {
    Impl& d = *impl_;
    if (!m_hWnd || (xAmount == 0 && yAmount == 0))
        return;
    const int w = d.clientSize.width();
    const int h = d.clientSize.height();
    // Falls back to a full repaint when nothing would remain after the move, when the image is in
    // use or of another size, or when pixels are not the 4 bytes that the arithmetic below counts
    // on.
    if (std::abs(xAmount) >= w || std::abs(yAmount) >= h || d.surface.InUse() ||
        d.backing.size() != d.clientSize || d.backing.depth() != 32) {
        InvalidateRect(nullptr, TRUE);
        return;
    }
    // Rows move whole; within a row the kept pixels move by memmove. Rows
    // are taken in the order that reads each before it is overwritten.
    const int rowBytes = (w - std::abs(xAmount)) * 4;
    // With w 100 and xAmount -30, `from` is 30, `to` is 0 and 280 bytes are moved: pixels 30 to 99
    // land on 0 to 69.
    const int from = xAmount < 0 ? -xAmount : 0;
    const int to = xAmount > 0 ? xAmount : 0;
    const int rows = h - std::abs(yAmount);
    for (int k = 0; k < rows; ++k) {
        // With h 100 and yAmount 10, the first round fills row 99 from row 89 and works upward;
        // with -10 it fills row 0 from row 10 and works downward.
        int y = yAmount > 0 ? h - 1 - k : k;
        const uchar* src = d.backing.constScanLine(y - yAmount) + from * 4;
        uchar* dst = d.backing.scanLine(y) + to * 4;
        std::memmove(dst, src, static_cast<std::size_t>(rowBytes));
    }
    QRect all(0, 0, w, h);
    // Areas still waiting for paint move along with their pixels, and then the uncovered strips
    // are added. For yAmount -10 and h 100 these are rows 90 to 99.
    d.update = d.update.translated(xAmount, yAmount) & all;
    d.update += QRegion(all) - QRegion(all.translated(xAmount, yAmount));
    d.erase = true;
    // This asks the window to draw the strips, while the client's update() makes Qt show the rows
    // already moved in the backing image.
    d.postPaint();
    if (d.client)
        d.client->update();
}

BOOL CWnd::GetUpdateRect(CRect* pRect, BOOL bErase) const {
    (void)bErase;
    // The right and bottom edges are computed as left + width and top + height, because
    // QRect::right() is one less than the exclusive edge a CRect holds.
    QRect r = impl_->update.boundingRect();
    if (pRect)
        *pRect = impl_->update.isEmpty()
                     ? CRect()
                     : CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    return !impl_->update.isEmpty();
}

void CWnd::UpdateWindow() {
    // Paints before returning. A paint event still queued then finds an empty region and does
    // nothing.
    if (m_hWnd)
        impl_->deliverPaint();
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_hWnd)
        return 0;
    // WindowProc runs directly on the caller's stack, so a destroy asked for by the message waits
    // until it has returned.
    HandlerScope scope(this);
    return WindowProc(message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_hWnd || !impl_->client)
        return FALSE;
    // Goes through postPaint so that several requests become one paint, which also comes at low
    // priority.
    if (message == WM_PAINT) {
        impl_->postPaint();
        return TRUE;
    }
    // Qt owns the event and drops it if the client widget is deleted first. A pointer passed in
    // wParam or lParam has to stay valid until delivery.
    QCoreApplication::postEvent(impl_->client, new MessageEvent(message, wParam, lParam));
    return TRUE;
}

namespace {

BOOL postToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* w = CWnd::FromHandle(window);
    return w ? w->PostMessage(message, wParam, lParam) : FALSE;
}

// The units below this layer post to windows and make the application object
// through these; they are installed from this unit because every program that
// can have a window links it.
struct WindowHooksInstaller {
    // Runs as the constructor of a global object, so the hooks are in place without a call from
    // the program.
    WindowHooksInstaller() {
        platform::SetWindowHooks({postToWindow, platform::EnsureGuiApplication});
    }
} installWindowHooks;

} // namespace

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The casts through short keep positions left of or above the client area negative: a low word
    // of 0xFFFB becomes -5, not 65531.
    CPoint pt(static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam))),
              static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam))));
    UINT flags = static_cast<UINT>(wParam);
    switch (message) {
    case WM_COMMAND:
        return OnCommand(wParam, lParam);
    case WM_PAINT:
        impl_->deliverPaint();
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_KEYDOWN:
        // The low word is the repeat count and the high word the flags: 0x40000001 gives 1 and
        // 0x4000, the same values keyPressEvent passes for a repeated key.
        OnKeyDown(static_cast<UINT>(wParam), LOWORD(static_cast<std::uintptr_t>(lParam)),
                  HIWORD(static_cast<std::uintptr_t>(lParam)));
        return 0;
    case WM_VSCROLL:
        // The position carried in a message has 16 bits, whereas scrollBarMoved calls the handler
        // directly with the full value.
        OnVScroll(LOWORD(wParam), HIWORD(wParam), nullptr);
        return 0;
    case WM_HSCROLL:
        OnHScroll(LOWORD(wParam), HIWORD(wParam), nullptr);
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(flags, pt);
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(flags, pt);
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(flags, pt);
        return 0;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(flags, pt);
        return 0;
    case WM_RBUTTONDOWN:
        OnRButtonDown(flags, pt);
        return 0;
    case WM_RBUTTONUP:
        OnRButtonUp(flags, pt);
        return 0;
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    default:
        return 0;
    }
}

void CWnd::DragAcceptFiles(BOOL bAccept) {
    if (impl_->client)
        impl_->client->setAcceptDrops(bAccept != 0);
}

int CWnd::SetScrollInfo(int nBar, const SCROLLINFO* pInfo, BOOL bRedraw) {
    (void)bRedraw;
    if ((nBar != SB_HORZ && nBar != SB_VERT) || !pInfo)
        return 0;
    // The state in d.info is kept even for a window without that bar; the Qt bar, where there is
    // one, only mirrors it. Fields not named in fMask keep their old values.
    Impl& d = *impl_;
    SCROLLINFO& si = d.info[nBar];
    if (pInfo->fMask & SIF_RANGE) {
        si.nMin = pInfo->nMin;
        si.nMax = std::max(pInfo->nMin, pInfo->nMax);
    }
    if (pInfo->fMask & SIF_PAGE)
        si.nPage = pInfo->nPage;
    if (pInfo->fMask & SIF_POS)
        si.nPos = pInfo->nPos;
    // Computed in long long because nMax - nMin + 1 can exceed int when the range is wide.
    long long range = static_cast<long long>(si.nMax) - si.nMin + 1;
    // The highest position still shows a full page: for 0 to 99 with a page of 10 it is 90, so a
    // position of 95 is cut to 90.
    int top =
        static_cast<int>(si.nMax - std::max<long long>(0, static_cast<long long>(si.nPage) - 1));
    si.nPos = std::clamp(si.nPos, si.nMin, std::max(si.nMin, top));
    // With a page size the bar shows only if the range is larger: 100 lines with a page of 10 show
    // it, with a page of 100 they do not. Without a page size any real range shows it.
    bool shown = si.nPage > 0 ? range > static_cast<long long>(si.nPage) : si.nMax > si.nMin;
    if (QScrollBar* sb = d.bars[nBar]) {
        QSignalBlocker block(sb);
        sb->setRange(si.nMin, std::max(si.nMin, top));
        sb->setPageStep(static_cast<int>(std::max<UINT>(1, si.nPage)));
        sb->setValue(si.nPos);
    }
    if (shown != d.barShown[nBar]) {
        // Set before the layout, which reads it and may run OnSize. As si is a reference, the
        // value returned includes what that handler changed.
        d.barShown[nBar] = shown;
        d.layoutClient();
    }
    return si.nPos;
}

BOOL CWnd::GetScrollInfo(int nBar, SCROLLINFO* pInfo, UINT nMask) const {
    if ((nBar != SB_HORZ && nBar != SB_VERT) || !pInfo)
        return FALSE;
    const SCROLLINFO& si = impl_->info[nBar];
    // The nMask argument decides which fields are filled; pInfo->fMask is not consulted.
    if (nMask & SIF_RANGE) {
        pInfo->nMin = si.nMin;
        pInfo->nMax = si.nMax;
    }
    if (nMask & SIF_PAGE)
        pInfo->nPage = si.nPage;
    if (nMask & SIF_POS)
        pInfo->nPos = si.nPos;
    return TRUE;
}

int CWnd::GetScrollPos(int nBar) const {
    return nBar == SB_HORZ || nBar == SB_VERT ? impl_->info[nBar].nPos : 0;
}

int CWnd::SetScrollPos(int nBar, int nPos, BOOL bRedraw) {
    // Read first, since SetScrollInfo overwrites it. The new position is clamped there, and an
    // unknown bar yields 0 and changes nothing.
    int previous = GetScrollPos(nBar);
    SCROLLINFO si;
    si.fMask = SIF_POS;
    si.nPos = nPos;
    SetScrollInfo(nBar, &si, bRedraw);
    return previous;
}

CScrollBar* CWnd::GetScrollBarCtrl(int nBar) const {
    (void)nBar;
    return nullptr;
}

void CWnd::OnClose() {
    DestroyWindow();
}

void CWnd::OnPaint() {
    CPaintDC dc(this);
}

BOOL CWnd::OnEraseBkgnd(CDC* pDC) {
    if (!impl_->classBrush || !pDC)
        return FALSE;
    CBrush* brush = nullptr;
    // Compares the class brush with the stock brushes by handle, so that a stock brush is used
    // through its own wrapper.
    for (int i = WHITE_BRUSH; i <= NULL_BRUSH; ++i)
        if (reinterpret_cast<HGDIOBJ>(impl_->classBrush) == GetStockObject(i))
            brush = static_cast<CBrush*>(platform::StockWrapper(i));
    CBrush own;
    if (!brush) {
        // A brush of the browser's own: borrowed for the fill, not freed.
        own.m_hObject = reinterpret_cast<HGDIOBJ>(impl_->classBrush);
        brush = &own;
    }
    CRect r;
    GetClientRect(&r);
    pDC->FillRect(&r, brush);
    // Must come before `own` goes out of scope, so that its destructor finds no handle to free.
    own.m_hObject = nullptr;
    return TRUE;
}

void CWnd::OnSize(UINT, int, int) {}
void CWnd::OnMove(int, int) {}
void CWnd::OnLButtonDown(UINT, CPoint) {}
void CWnd::OnLButtonUp(UINT, CPoint) {}
void CWnd::OnLButtonDblClk(UINT nFlags, CPoint point) {
    OnLButtonDown(nFlags, point);
}
void CWnd::OnRButtonDown(UINT, CPoint) {}
void CWnd::OnRButtonUp(UINT, CPoint) {}
void CWnd::OnMouseMove(UINT, CPoint) {}
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) {
    return FALSE;
}
void CWnd::OnKeyDown(UINT, UINT, UINT) {}
void CWnd::OnChar(UINT, UINT, UINT) {}
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) {}
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) {}

void CWnd::OnDropFiles(HDROP hDropInfo) {
    // Releases the drop handle that dropEvent made; an override that does not call this has to
    // finish the handle itself.
    DragFinish(hDropInfo);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // A control's notification other than a click is not a command.
    if (lParam != 0 && HIWORD(wParam) != 0)
        return FALSE;
    // The low word is the command id: a wParam of 0x00010064 with a zero lParam is command 100 and
    // is routed on despite its high word.
    return OnCmdMsg(LOWORD(wParam), CN_COMMAND, nullptr);
}

namespace platform {

void DestroyWhenIdle(CWnd* pWnd, bool deleteObject) {
    if (!pWnd)
        return;
    // With no handler running the window goes at once, so the caller must not use pWnd after this
    // call when deleteObject is set.
    if (depth == 0) {
        pWnd->DestroyWindow();
        if (deleteObject)
            delete pWnd;
        return;
    }
    // A window already waiting is not queued twice, and the deleteObject of the first request
    // stands.
    for (const auto& d : idleDestroys())
        if (d.wnd == pWnd)
            return;
    idleDestroys().push_back({pWnd, deleteObject});
}

int QuitCode() {
    return quitCode;
}

void EmbedWidget(CWnd* pWnd, QWidget* widget, std::function<void(const std::string&)> setText,
                 std::function<std::string()> getText) {
    CWnd::Impl* d = pWnd ? pWnd->impl() : nullptr;
    if (!d || !d->client || !widget)
        return;
    // The client becomes the widget's Qt parent and so its owner. setParent hides a widget, hence
    // the show() that follows.
    widget->setParent(d->client);
    widget->setGeometry(0, 0, d->clientSize.width(), d->clientSize.height());
    widget->show();
    d->client->setFocusProxy(widget);
    d->embedded = widget;
    d->setText = std::move(setText);
    d->getText = std::move(getText);
}

QWidget* EmbeddedWidget(const CWnd* pWnd) {
    return pWnd ? pWnd->impl()->embedded.data() : nullptr;
}

BOOL TransferWindow(CWnd* from, CWnd* to) {
    return CWnd::Impl::transfer(from, to);
}

} // namespace platform

// Moves a live window from one CWnd to another by swapping their Impls. The Qt widgets point to
// the Impl and not to the CWnd, so they need no change, and the handle stays the same.
BOOL CWnd::Impl::transfer(CWnd* from, CWnd* to) {
    if (!from || !to || from == to || !from->m_hWnd || to->m_hWnd)
        return FALSE;
    Impl& d = *from->impl_;
    // Running handlers hold the CWnd pointer in their HandlerScope and would count down on the
    // wrong Impl after the swap; the connections of scroll bars hold it too.
    if (d.busy > 0 || d.destroyPending || to->impl_->busy > 0 || d.bars[SB_HORZ] || d.bars[SB_VERT])
        return FALSE;
    for (const auto& i : idleDestroys())
        if (i.wnd == from)
            return FALSE;
    // `from` receives the unused Impl of `to`, which leaves it an object without a window that may
    // be created again.
    std::swap(from->impl_, to->impl_);
    to->impl_->owner = to;
    from->impl_->owner = from;
    to->m_hWnd = std::exchange(from->m_hWnd, nullptr);
    to->m_pParent = std::exchange(from->m_pParent, nullptr);
    to->m_nID = std::exchange(from->m_nID, 0);
    to->m_dwStyle = std::exchange(from->m_dwStyle, 0);
    handles()[to->m_hWnd] = to;
    // Children name their parent by object, so each has to be pointed at the new one, or
    // destroying `to` would not find them.
    for (auto& [h, w] : handles())
        if (w->m_pParent == from)
            w->m_pParent = to;
    return TRUE;
}

namespace platform {

int HandlerDepth() {
    return depth;
}

const QImage& BackingImage(const CWnd* pWnd) {
    // pWnd must not be null. The reference stays valid as long as the window's Impl, but a later
    // resize replaces the image behind it.
    return pWnd->impl()->backing;
}

void PlaceFrame(CWnd* pWnd, CPoint corner) {
    QWidget* host = pWnd ? pWnd->impl()->host.data() : nullptr;
    // A child inside another window has no frame to place and is left alone.
    if (!host || !host->isWindow())
        return;
    QWidget* owner = host->parentWidget() ? host->parentWidget()->window() : nullptr;
    placeFrame(host, QPoint(corner.x, corner.y), frameMargins(owner));
}

void SetMenuBarWidget(CWnd* pWnd, QWidget* bar) {
    if (!pWnd)
        return;
    pWnd->impl()->menuBar = bar;
    // Laid out at once so that the client area gives up or, for a null bar, takes back the top
    // rows.
    pWnd->impl()->layoutClient();
}

void ProcessPendingMessages() {
    if (!QCoreApplication::instance())
        return;
    // Handlers may post more while the queue is worked off, so several rounds are made; the fixed
    // number keeps a window that invalidates itself in each paint from looping here for ever.
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // Deferred deletions are asked for by type, so that hosts passed to deleteLater are gone when
    // this returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace platform
