#pragma once
// A new, empty, uniquely named file in the user's temporary folder.
#include <QString>

// Full name of the file the call creates: the first three characters of the
// prefix, a unique part and ".tmp". The caller deletes it when done. Empty
// when no file could be created.
QString MakeTempFileName(const QString& prefix);
