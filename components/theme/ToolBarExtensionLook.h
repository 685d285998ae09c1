#pragma once
// The toolbar's extension button, the "»" that opens the commands the
// toolbar has no room for, drawn in the toolbar's own text colour: the
// platform draws it in a fixed dark grey that all but vanished on the dark
// theme's toolbar.
#include "gui/KelColor.h"

class QToolBar;

// Gives the toolbar's extension button its chevrons in `ink` (again, as the
// theme changes, is harmless).
void PaintToolBarExtension(QToolBar* toolbar, TColor ink);
