#pragma once
// Catalogue files (".ctlg"): one file path a line in code page 1251, lines
// ended by CR LF when written, by LF (a CR before it dropped) when read.
#include "device/WaveFormFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The largest catalogue file read: 1024 entries of the longest path (4096
// bytes). A larger one is refused by its size, before a byte is read.
constexpr std::size_t kMaxCatalogueFileBytes = std::size_t(1024) * 4096;

// The non-empty lines of a catalogue file, in order, blanks kept.
QStringList ParseCatalogueLines(const QByteArray& text);

// The path a line names: the line itself when exists() holds for it (a
// relative line counts from the current folder), else the line in the
// catalogue file's folder when that exists; empty when neither does.
QString ResolveCatalogueLine(const QString& line, const QString& catalogueFolder,
                             const std::function<bool(const QString&)>& exists);
// How many lines were resolved so far: the look-ups in the file system a
// catalogue file costs, which tests count.
long long CatalogueLinesResolved();

// The text of the box for a failed read of the file at path into the
// catalogue: the reason, then the path on a line of its own, then why the
// reader gave (the member at fault and its reason), when it gave one.
QString CatalogueReadErrorText(int readResult, const QString& path, const QString& why = QString());

// True when a catalogue or sequence file can carry the path: every
// character has a code page 1251 form and it holds no line end.
bool IsCatalogueTextPath(const QString& path);

// The file's bytes: every entry's Path in catalogue order. Gives false and
// the first path the file cannot carry in badPath instead.
bool BuildCatalogueText(const std::vector<SWaveFormFile>& entries, std::string& text, QString& badPath);
