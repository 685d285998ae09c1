// Catalogue files: any bytes parse without a fault; no line is empty or
// holds an LF, there are no more lines than LF-separated pieces, and a
// resolved line is a path that exists. Only the CR right before an LF is a
// line end: another CR stays in the line (so "\r\r\n" is the line "\r").
#include "waveforms/CatalogueFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList lines = ParseCatalogueLines(text);
    if (lines.size() > text.count('\n') + 1)
        std::abort();
    // A path "exists" when its length is odd.
    const auto exists = [](const QString& path) { return path.size() % 2 == 1; };
    for (const QString& line : lines) {
        if (line.isEmpty() || line.contains(QLatin1Char('\n')))
            std::abort();
        const QString path = ResolveCatalogueLine(line, QStringLiteral("/cat"), exists);
        if (!path.isEmpty() && !exists(path))
            std::abort();
    }
    return 0;
}
