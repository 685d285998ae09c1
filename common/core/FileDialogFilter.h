#pragma once
#include <QString>

// A file-type filter in the classic "Text|*.a;*.b|Text|*.c" form turned into
// the file dialogs' "Text (*.a *.b);;Text (*.c)". A trailing description
// without a pattern is dropped; a text without "|" is taken as it is.
QString VclFilterToQt(const QString& filter);
