#pragma once
// The theme's look for a context menu that no menu styler governs: a menu is
// a window of its own and takes none of its owner's colours, so it would
// open in the platform's light look on a dark form.
class QMenu;
class QWidget;

// Gives `menu` the menu look of the theme of the window `owner` is in (the
// application styler of the nearest form styler or application styler up
// its parents, else the program's theme); a menu with a menu styler, or
// with no theme to find, is left as it is.
void GiveOwnersMenuLook(QMenu* menu, const QWidget* owner);
