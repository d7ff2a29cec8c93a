#pragma once
// The one way every window is centred: on the desktop or over another window, counting the
// frame that the window manager draws around it. Qt places a window by its client area before
// the window manager has framed it, so a window centred by its client area alone lands off
// centre by its frame, by a different amount on its first showing than on later ones.
#include <QRect>
#include <functional>

class QWidget;

namespace ornivo
{

// The available desktop of the window's screen.
QRect DesktopArea(const QWidget* window);
// The window's frame rectangle, as the window manager draws it.
QRect FrameArea(const QWidget* window);

// Moves `window` so that its frame is centred on `area`. A window not framed yet is given the
// frame of the last window that was.
void CentreWindow(QWidget* window, const QRect& area);

// Centres `window` on area() when it is shown: at every showing, or at the first one only. Once
// the window manager has framed it, the frame is measured and the window centred once more if
// the measured frame differs from the one it was placed with.
void CentreWhenShown(QWidget* window, std::function<QRect()> area, bool everyShowing);

} // namespace ornivo
