#pragma once
// The pictures of the splash window, drawn rather than stored: the product's
// picture and the generator family's (128 x 128) and the maker's logo (20 x 29).
#include <QPixmap>

QPixmap KestPicture();
QPixmap P9KPicture();
QPixmap LogoPicture();
