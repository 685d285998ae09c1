/*
 * Converts between the bytes of a path list and its lines, and finds the file a line names.
 * Reading splits the raw bytes before decoding each line; the caller's own test then decides which
 * candidate path exists. Writing checks a path before encoding it and stops at the first one that
 * fails. The only shared state is an atomic count of look-ups.
 */
#include "waveforms/CatalogueFile.h"

#include "core/Translate.h"
#include "text/TextFunctions.h"
#include "waveforms/WaveFormReader.h"

#include <QDir>
#include <atomic>

QStringList ParseCatalogueLines(const QByteArray& text) {
    QStringList lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        // Taken before the CR is trimmed: in "a\r\nb" end drops from 2 to 1, but next must stay 3.
        const qsizetype next = end + 1;
        // A CR before the line end (or the end of the text) goes with it.
        if (end > start && text[end - 1] == '\r')
            --end;
        if (end > start)
            lines.push_back(AtoU(text.mid(start, end - start)));
        start = next;
    }
    return lines;
}

namespace {
std::atomic<long long> g_linesResolved{0};
} // namespace

long long CatalogueLinesResolved() {
    return g_linesResolved.load(std::memory_order_relaxed);
}

QString ResolveCatalogueLine(const QString& line, const QString& catalogueFolder,
                             const std::function<bool(const QString&)>& exists) {
    g_linesResolved.fetch_add(1, std::memory_order_relaxed);
    if (exists(line))
        return line;
    // filePath returns an absolute line unchanged, so only a relative one gets a second place to
    // be found.
    const QString beside = QDir(catalogueFolder).filePath(line);
    return exists(beside) ? beside : QString();
}

QString CatalogueReadErrorText(int readResult, const QString& path, const QString& why) {
    QString text;
    if (readResult == wfrUnsupported)
        text = _("Формат файла не поддерживается прибором");
    else if (readResult == wfrInCatalogue)
        text = _("Файл уже находится в каталоге");
    else
        text = _("Ошибка при чтении файла");
    text += QLatin1Char('\n') + path;
    return why.isEmpty() ? text : text + QLatin1Char('\n') + why;
}

bool IsCatalogueTextPath(const QString& path) {
    if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r')))
        return false;
    // A character the code page lacks does not survive the round trip, so the comparison fails.
    return AtoU(QByteArray::fromStdString(UtoA(path))) == path;
}

// On failure text still holds the entries before the bad one, so use it only after true.
bool BuildCatalogueText(const std::vector<SWaveFormFile>& entries, std::string& text, QString& badPath) {
    text.clear();
    for (const SWaveFormFile& entry : entries) {
        if (!IsCatalogueTextPath(entry.Path)) {
            badPath = entry.Path;
            return false;
        }
        text += UtoA(entry.Path);
        text += "\r\n";
    }
    return true;
}
