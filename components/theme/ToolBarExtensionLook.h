#pragma once
// The extension button of a toolbar or a menu bar, the "»" that opens the
// commands or menus it has no room for, drawn in its own text colour: the
// platform draws it in a fixed dark grey that all but vanished on the dark
// theme's face.
#include "gui/KelColor.h"

class QMenuBar;
class QToolBar;

// Gives the toolbar's extension button its chevrons in `ink` (again, as the
// theme changes, is harmless).
void PaintToolBarExtension(QToolBar* toolbar, TColor ink);

// Gives the menu bar's extension button its chevrons in `ink`.
void PaintMenuBarExtension(QMenuBar* menuBar, TColor ink);
