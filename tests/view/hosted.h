// Hosts the view in a plain frame of the given size, as the main frame will.
#pragma once

#include "document/htext.h"
#include "platform/framework/frame.h"
#include "platform/framework/winapp.h"
#include "platform/testing/windows.h"
#include "view/image.h"
#include "view/winvevw.h"

inline CWinApp& TestApplication() {
    static CWinApp* app = new CWinApp("wveltra");
    return *app;
}

// Makes the frame and its view on `start`; null when the frame fails. The
// pages it loads are built by the document's builder, with the view's image
// converters, as the browser's start-up installs them.
inline CWinveltrView* HostView(CFrameWnd*& frame, CWinveltrDoc* start, const CRect& size) {
    TestApplication();
    InstallDocumentBuilder();
    ImageInit();
    CWinveltrView* view = nullptr;
    frame = new CFrameWnd;
    CCreateContext context;
    context.m_pNewViewClass = [&view] { return view = new CWinveltrView; };
    context.m_pCurrentDoc = start;
    if (!frame->Create(nullptr, "Veltra", WS_OVERLAPPEDWINDOW, size, nullptr, nullptr, 0, &context))
        return nullptr;
    frame->InitialUpdateFrame(start, TRUE);
    platform::ProcessPendingMessages();
    return view;
}
