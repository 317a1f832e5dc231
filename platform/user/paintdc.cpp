// Paint contexts: a window's paint (CPaintDC) and drawing outside it
// (CClientDC), both on the window's backing image.
#include "platform/user/wnd.h"

#include "platform/user/wndimpl.h"

CPaintDC::CPaintDC(CWnd* pWnd) : wnd_(pWnd) {
    CWnd::Impl* d = pWnd ? pWnd->impl() : nullptr;
    if (!d || !pWnd->m_hWnd)
        return;
    // Tells deliverPaint that a context was taken, so it leaves the update region to this
    // constructor.
    d->paintBegun = true;
    d->ensureBacking();
    QRegion region = d->update & QRect(QPoint(0, 0), d->clientSize);
    QRect bounds = region.boundingRect();
    // QRect's own right() is one less than left plus width, while CRect's right edge is exclusive:
    // 10 pixels from 5 must give 15.
    m_ps.rcPaint = CRect(bounds.left(), bounds.top(), bounds.left() + bounds.width(),
                         bounds.top() + bounds.height());
    m_ps.fErase = d->erase;
    // Cleared before the erase and the drawing, so that an area invalidated meanwhile stays
    // pending for the next paint.
    d->update = QRegion();
    d->erase = false;
    AttachSurface(&d->surface);
    SetDeviceClip(region);
    if (m_ps.fErase)
        pWnd->OnEraseBkgnd(this);
}

CPaintDC::~CPaintDC() {
    AttachSurface(nullptr);
    CWnd::Impl* d = wnd_ ? wnd_->impl() : nullptr;
    if (d && d->client && !m_ps.rcPaint.IsRectEmpty())
        d->client->update(m_ps.rcPaint.left, m_ps.rcPaint.top, m_ps.rcPaint.Width(),
                          m_ps.rcPaint.Height());
}

CClientDC::CClientDC(CWnd* pWnd) : wnd_(pWnd) {
    CWnd::Impl* d = pWnd ? pWnd->impl() : nullptr;
    if (!d || !pWnd->m_hWnd)
        return;
    d->ensureBacking();
    AttachSurface(&d->surface);
}

CClientDC::~CClientDC() {
    AttachSurface(nullptr);
    CWnd::Impl* d = wnd_ ? wnd_->impl() : nullptr;
    // This context keeps no record of the area drawn, so the whole client widget is shown again
    // from the backing image.
    if (d && d->client)
        d->client->update();
}
