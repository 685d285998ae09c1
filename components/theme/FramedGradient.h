#pragma once
// A rectangle filled with a two-colour gradient and an optional one-pixel
// frame: the selection look of menus, lists and the step tree.
#include <QColor>
#include <QRect>

class QPainter;

enum EGradientDirection : int { gdVertical = 0, gdHorizontal = 1 };

// from → to top to bottom (gdVertical) or left to right; an invalid or
// transparent `to` fills with `from` alone, an invalid or transparent frame
// draws none.
void DrawFramedGradient(QPainter& p, const QRect& r, const QColor& from, const QColor& to,
                        EGradientDirection direction, const QColor& frame);
