#pragma once
// Tool tips that carry texts of files and peers (names, comments, replies).
// Qt lays a tool tip out as HTML when its first line looks like markup: a
// tag there would be obeyed and an image it names read whole from disk on
// the GUI thread.
#include <QString>

namespace Torvel {

// The tip as rich text that shows the given plain text as written: escaped,
// its line breaks and blanks kept and no wrapping, so it looks as the plain
// text did. An empty text stays empty (no tip).
QString PlainToolTip(const QString& text);

} // namespace Torvel
