// Controls for tests: the Qt widget that stands for a control, to look at
// what it shows.
#pragma once

class CWnd;
class QWidget;

namespace platform {

// The widget of a control (a CControlWnd), or null for a window without one.
QWidget* ControlWidget(const CWnd* control);

} // namespace platform
