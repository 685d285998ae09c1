#pragma once
// The pictures of the wizard and the instruction dialog, drawn in code: the
// 48-pixel header and error pictures, the three 16-pixel state pictures of
// the step tree (on the transparent colour RGB(255,0,255)), and the cancel
// button's picture.
#include <QList>
#include <QPixmap>

QPixmap WizardHeaderPicture(bool error);
QList<QPixmap> WizardStatePictures();
QPixmap WizardCancelPicture();
