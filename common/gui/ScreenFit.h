#pragma once
// Windows kept inside the available area of their screen (the screen less the
// desktop's panels): a size taken from a settings file, a window designed for
// more room than a screen at a large scale factor has, a window placed beside
// a control near the screen's edge.
#include <QRect>

class QWidget;

namespace Torvel {

// The rectangle shrunk to the area where it is larger and then moved inside
// it; unchanged when the area is empty.
QRect FitRect(const QRect& rect, const QRect& area);
// The available area of the screen the window is on, or of its parent's or
// the primary screen before it is shown; empty where there is no screen to
// see (the offscreen platform of tests and picture tools).
QRect AvailableArea(const QWidget* window);
// Shrinks and moves a window so that its frame lies inside the available
// area; a minimum size larger than the area gives way to it.
void FitWindowToScreen(QWidget* window);
// From now on every window of the application is fitted as it is shown.
void KeepWindowsOnScreen();

} // namespace Torvel
