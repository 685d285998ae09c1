// The matrix file reader: decoding, then two passes over the text (count,
// validate and verify; then store and collect the header).
#include "core/Translate.h"
#include "matrix/LineValues.h"
#include "matrix/MatrixDigest.h"
#include "matrix/MatrixFile.h"
#include "text/TextFunctions.h"
#include "xml/AtomicFile.h"

#include <algorithm>
#include <vector>

namespace {

bool IsMatrixMarker(QStringView line) {
    const QChar c = line.front();
    return c == u'!' || c == u'#' || c == u'[';
}

// Lines of text, split at LF; a last line without LF counts.
std::vector<QStringView> SplitMatrixLines(const QString& text) {
    std::vector<QStringView> lines;
    const QStringView all(text);
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype end = all.indexOf(u'\n', start);
        if (end < 0)
            end = all.size();
        lines.push_back(all.mid(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The line without blanks, tabs, CR and LF at its ends; a line that has
// none there (the usual case) is copied once, without TrimChars' copies.
QString TrimMatrixLine(QStringView line) {
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    if (line.isEmpty() || blank(line.front()) || blank(line.back()))
        return TrimChars(line.toString(), Torvel::LineValues::kBlanks);
    return line.toString();
}

// Prepares a data line for counting and storing: commas become separators or
// decimal points.
void ReplaceMatrixCommas(QString& line, unsigned flags) {
    line.replace(QLatin1Char(','), (flags & mfComma) ? QLatin1Char('\t') : QLatin1Char('.'));
}

} // namespace

int ReadMatrixText(ICustomMatrix<double>* matrix, const QString& text, QString* header, unsigned flags,
                   bool acceptBadChecksum) {
    const bool enrTable = (flags & mfNoBlankLine) != 0;
    const bool crc = (flags & mfCRC) != 0;
    const std::vector<QStringView> lines = SplitMatrixLines(text);
    unsigned cols = 0, rows = 0;
    bool enrSeen = false;
    QString version, checksum;
    int result = mfrOK;
    {
        CMatrixDigest digest(crc);
        for (QStringView raw : lines) {
            QString line = TrimMatrixLine(raw);
            if (line.isEmpty())
                continue;
            if (crc) {
                if (line.startsWith(QLatin1String("#CRC"))) {
                    checksum = TrimChars(line.mid(5), Torvel::LineValues::kBlanks);
                    break;
                }
                digest.Add(UtoA(line));
            }
            if (IsMatrixMarker(line)) {
                if (enrTable && !enrSeen && line == QLatin1String("[Filetype ENR]"))
                    enrSeen = true;
                else if (enrSeen && line.size() >= 13 && line.startsWith(QLatin1String("[Version")))
                    version = line.mid(9, 3);
                continue;
            }
            if (enrTable && version == QLatin1String("1.0")) {
                for (const char* unit : {" Hz", " kHz", " MHz", " GHz"})
                    line.remove(QLatin1String(unit));
            }
            ReplaceMatrixCommas(line, flags);
            const unsigned count = Torvel::LineValues::ForEach(line, true, [](unsigned, double) {});
            if (count == 0)
                continue;
            if (cols == 0)
                cols = count;
            if (count != cols)
                return mfrColumnCount;
            ++rows;
        }
        if (cols == 0 || rows == 0)
            return mfrNoData;
        if (enrSeen && version.isEmpty())
            return mfrNoVersion;
        const std::string hex = digest.Hex();
        if (crc && (checksum.isEmpty() || hex != UtoA(checksum))) {
            if (!acceptBadChecksum)
                return mfrBadChecksum;
            result = mfrBadChecksum;
        }
    }

    // Store only inside what the matrix holds after sizing: a target that caps
    // its size must not be written past it.
    unsigned storeCols = 0, storeRows = 0;
    if (matrix) {
        if (matrix->Cols() != cols || matrix->Rows() != rows)
            matrix->SetSize(cols, rows);
        storeCols = std::min(cols, matrix->Cols());
        storeRows = std::min(rows, matrix->Rows());
    }

    QString headerText;
    unsigned row = 0;
    static const char* const kEnrKeys[][2] = {
        {"Serialnumber", "Серийный номер"}, {"Model", "Модель"},
        {"Caldate", "Дата калибровки"},     {"Calduedate", "Дата след.поверки"},
        {"Temperature", "Температура"},     {"Humidity", "Влажность"},
    };
    for (QStringView raw : lines) {
        QString line = TrimMatrixLine(raw);
        const bool marker = !line.isEmpty() && IsMatrixMarker(line);
        if (header && marker) {
            if (enrSeen) {
                if (line.contains(QLatin1String("[Version")) || line.contains(QLatin1String("[Filetype")) ||
                    line.startsWith(QLatin1Char('!')) || line.startsWith(QLatin1Char('#')))
                    continue;
                for (const auto& key : kEnrKeys)
                    line.replace(QLatin1String(key[0]), dgettext_q("KelComp", key[1]));
            }
            if (!headerText.isEmpty())
                headerText += QLatin1Char('\n');
            headerText += line;
            if (crc && line.startsWith(QLatin1String("#CRC")))
                break;
            continue;
        }
        // Lines after the checksum line belong to nothing the first pass counted.
        if (crc && line.startsWith(QLatin1String("#CRC")))
            break;
        if (!matrix || line.isEmpty())
            continue;
        double scale = 1.0;
        if (enrTable && version == QLatin1String("1.0")) {
            scale = 0.000001;
            const std::pair<const char*, double> units[] = {{" GHz", 1000.0}, {" MHz", 1.0}, {" kHz", 0.001}};
            bool found = false;
            for (const auto& [unit, factor] : units) {
                if (line.contains(QLatin1String(unit))) {
                    scale = factor;
                    line.remove(QLatin1String(unit));
                    found = true;
                    break;
                }
            }
            if (!found)
                line.remove(QLatin1String(" Hz"));
        } else if (enrTable && version == QLatin1String("1.1")) {
            scale = 0.000001;
        }
        ReplaceMatrixCommas(line, flags);
        const unsigned count = Torvel::LineValues::ForEach(line, true, [&](unsigned c, double v) {
            if (c < storeCols && row < storeRows)
                matrix->SetValue(c, row, c == 0 ? v * scale : v);
        });
        if (count > 0)
            ++row;
    }
    if (header)
        *header = headerText;
    return result;
}

int LoadCustomMatrixFromFile(ICustomMatrix<double>* matrix, const QString& fileName, QString* header,
                             unsigned flags, bool acceptBadChecksum) {
    std::string bytes;
    if (Torvel::ReadWholeFile(fileName, bytes) != 0)
        return mfrCannotOpen;
    const auto at = [&](std::size_t i) {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : -1;
    };
    const bool utf16 =
        bytes.size() >= 2 && ((at(0) == 0xFE && at(1) == 0xFF) || (at(0) == 0xFF && at(1) == 0xFE));
    const bool utf32 = bytes.size() >= 4 && ((at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF) ||
                                             (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0));
    const QString upper = UpperCaseW(fileName);
    if (upper.endsWith(QLatin1String(".DET")))
        flags |= mfCodePage1251;
    if (flags & mfScrambled) {
        ScrambleMatrixBytes(bytes);
    } else if (upper.endsWith(QLatin1String(".CSV"))) {
        flags |= mfComma;
    } else if (upper.endsWith(QLatin1String(".ENR"))) {
        if (utf16 || utf32)
            return mfrWideText;
        flags |= mfNoBlankLine;
    }
    // A UTF-8 byte-order mark is no part of the first line.
    std::string_view content(bytes);
    if (content.substr(0, 3) == "\xEF\xBB\xBF")
        content.remove_prefix(3);
    // The system's 8-bit code page is 1251 for every kind of matrix file.
    return ReadMatrixText(matrix, AtoU(content), header, flags, acceptBadChecksum);
}

QString GetParameter(const QString& text, const QString& name, const QString& defaultValue) {
    if (name.isEmpty())
        return defaultValue;
    for (QStringView line : SplitMatrixLines(text)) {
        if (line.isEmpty() || line.front() != u'#')
            continue;
        if (line.indexOf(name) == 1)
            return TrimChars(line.mid(name.size() + 1).toString(), Torvel::LineValues::kBlanks);
    }
    return defaultValue;
}
