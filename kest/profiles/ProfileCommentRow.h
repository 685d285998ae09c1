#pragma once
// The comment of a profile as its row in the profile list shows it.
#include <QString>

// The comment's first line, with "…" when more follows: a comment of many
// lines (the comment box takes line ends, a file may hold thousands) would
// otherwise make its row as tall as all of them. The comment itself is kept
// whole; only the row shows it cut.
QString ProfileCommentRowText(const QString& comment);
