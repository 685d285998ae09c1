#pragma once
// How a chosen (highlighted) row of a list or tree is drawn so that it both
// stands out from the other rows and keeps its text readable.
#include "gui/KelColor.h"

struct SChosenRowLook {
    TColor from, to, text;
};

// The fill and text of a highlighted row on rows of colour `base`: the
// theme's fill moved away from the rows to 3:1, keeping its hue; then the
// theme's text, black or white, whichever the fill can give way to without
// losing the 3:1 (a pale fill darkens under white text, a mid-grey one
// lightens under black). `plainText` false: the row has a colour of its own,
// which is kept, only lightened or darkened to read as dimmed text does.
SChosenRowLook ChosenRowLook(TColor from, TColor to, TColor text, TColor base, bool plainText);
