#pragma once
// Labels on a gradient panel kept readable as the panel's style changes: in
// the window's text colour where that reads at the given ratio on the whole
// gradient, else in black or white, whichever reads better there (a dark
// theme's light text reads poorly on a mid-grey face).
#include "theme/KelShader.h"

#include <QLabel>
#include <vector>

void KeepLabelsReadable(TKelShader* shader, std::vector<QLabel*> labels, double ratio = 4.5);
