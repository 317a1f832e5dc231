// Window handles name the layer's windows; each stands for one Qt widget.
#pragma once

#include "platform/kernel/types.h"

class QWidget;

namespace platform {

void RegisterWindow(HWND h, QWidget* widget);
void UnregisterWindow(HWND h);
// The widget behind a handle, or null for a handle that names no live window.
QWidget* WidgetOf(HWND h);
// Makes sure a Qt application object exists, for windows shown before the
// browser's own application object is made.
void EnsureGuiApplication();

} // namespace platform
