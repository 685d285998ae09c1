#pragma once
// Keeps a widget docked at one edge of its parent: at the right (or left)
// edge over the parent's full height, at the bottom (or top) over its full
// width, and again after every resize of the parent. The widget keeps its
// own width (left, right) or height (top, bottom). The alignment is also
// recorded with SetControlAlign, so splitters find the widget.
#include "controls/KelSplitter.h"

class QWidget;

// alNone stops the docking; alClient fills the parent.
void KeepAtParentEdge(QWidget* widget, TAlign align);
// Places the widget at its edge once (the docking does this on every resize).
void PlaceAtParentEdge(QWidget* widget);
