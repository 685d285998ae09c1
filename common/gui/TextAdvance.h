#pragma once
// The advance of a text in a font, as QFontMetrics gives it, remembered: a
// control arranges itself many times while a window is built and would shape
// the same caption anew each time. For the thread that measures (each thread
// remembers its own).
#include <QFont>
#include <QString>

int TextAdvance(const QFont& font, const QString& text);
