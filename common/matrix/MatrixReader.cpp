// The matrix file reader: decoding, then two passes over the text (count,
// validate and verify; then store and collect the header).
#include "core/Translate.h"
#include "matrix/LineValues.h"
#include "matrix/MatrixDigest.h"
#include "matrix/MatrixFile.h"
#include "text/TextFunctions.h"
#include "core/AtomicFile.h"

#include <algorithm>
#include <string>
#include <string_view>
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

// The LF-separated lines of a matrix text (a last line without LF counts),
// each with its code page 1251 bytes for the digest. Read from decoded text
// or straight from a file's bytes: a big file is then never decoded whole,
// and its lines' bytes are their own encoding (every byte decodes to its own
// character and back). Nothing is allocated per line.
class CMatrixLines {
public:
    explicit CMatrixLines(QStringView text) : FText(text) {}
    explicit CMatrixLines(std::string_view bytes) : FBytes(bytes), FFromBytes(true) {}

    // Moves to the next line; false past the last one.
    bool Next() {
        const qsizetype size = FFromBytes ? static_cast<qsizetype>(FBytes.size()) : FText.size();
        if (FNext >= size)
            return false;
        FStart = FNext;
        qsizetype end;
        if (FFromBytes) {
            const std::size_t lf = FBytes.find('\n', static_cast<std::size_t>(FStart));
            end = lf == std::string_view::npos ? size : static_cast<qsizetype>(lf);
            Decode(FBytes.substr(static_cast<std::size_t>(FStart), static_cast<std::size_t>(end - FStart)));
        } else {
            end = FText.indexOf(u'\n', FStart);
            if (end < 0)
                end = size;
            FLine = FText.mid(FStart, end - FStart);
        }
        FNext = end + 1;
        return true;
    }
    // Back before the first line.
    void Rewind() { FNext = 0; }
    QStringView Line() const { return FLine; }
    // The code page 1251 bytes of part, a piece of Line(); valid until the next call.
    std::string_view Bytes(QStringView part) {
        if (FFromBytes)
            return FBytes.substr(static_cast<std::size_t>(FStart + (part.data() - FLine.data())),
                                 static_cast<std::size_t>(part.size()));
        FEncoded.clear();
        for (const QChar c : part) {
            if (c.unicode() >= 0x80) {
                FEncoded = UtoA(part);
                break;
            }
            FEncoded.push_back(static_cast<char>(c.unicode()));
        }
        return FEncoded;
    }

private:
    void Decode(std::string_view bytes) {
        const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; });
        if (ascii) {
            FDecoded.truncate(0); // keeps the capacity
            FDecoded.append(QLatin1StringView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        } else {
            FDecoded = AtoU(bytes);
        }
        FLine = FDecoded;
    }

    QStringView FText;
    std::string_view FBytes;
    bool FFromBytes = false;
    qsizetype FStart = 0, FNext = 0;
    QStringView FLine;
    QString FDecoded;
    std::string FEncoded;
};

// The "#CRC" digest fed in large pieces: the lines' bytes follow each other.
class CMatrixLineDigest {
public:
    explicit CMatrixLineDigest(bool wanted) : FDigest(wanted) {}
    void Add(std::string_view bytes) {
        FPending.append(bytes);
        if (FPending.size() >= kPiece) {
            FDigest.Add(FPending.data(), FPending.size());
            FPending.clear();
        }
    }
    std::string Hex() {
        FDigest.Add(FPending.data(), FPending.size());
        FPending.clear();
        return FDigest.Hex();
    }

private:
    static constexpr std::size_t kPiece = 1 << 16;
    CMatrixDigest FDigest;
    std::string FPending;
};

// A data line ready for counting and storing: commas become separators or
// decimal points, and the units an ENR table of version 1.0 may carry go
// (first: every unit; else: the first unit found among GHz, MHz, kHz, whose
// factor to MHz goes to scale, or " Hz"). Lines needing no change are used
// as they are; the others are rebuilt in scratch.
QStringView PrepareMatrixDataLine(QStringView line, unsigned flags, bool enrUnits, bool firstPass,
                                  QString& scratch, double& scale) {
    if (!enrUnits && !line.contains(u','))
        return line;
    scratch.truncate(0);
    scratch.append(line);
    if (enrUnits && firstPass) {
        for (const char* unit : {" Hz", " kHz", " MHz", " GHz"})
            scratch.remove(QLatin1String(unit));
    } else if (enrUnits) {
        const std::pair<const char*, double> units[] = {{" GHz", 1000.0}, {" MHz", 1.0}, {" kHz", 0.001}};
        bool found = false;
        for (const auto& [unit, factor] : units) {
            if (scratch.contains(QLatin1String(unit))) {
                scale = factor;
                scratch.remove(QLatin1String(unit));
                found = true;
                break;
            }
        }
        if (!found)
            scratch.remove(QLatin1String(" Hz"));
    }
    scratch.replace(QLatin1Char(','), (flags & mfComma) ? QLatin1Char('\t') : QLatin1Char('.'));
    return scratch;
}

// The two passes over the lines (count, validate and verify; then store and
// collect the header).
int ReadMatrixLines(ICustomMatrix<double>* matrix, CMatrixLines& lines, QString* header, unsigned flags,
                    bool acceptBadChecksum) {
    const bool enrTable = (flags & mfNoBlankLine) != 0;
    const bool crc = (flags & mfCRC) != 0;
    unsigned cols = 0, rows = 0;
    bool enrSeen = false;
    QString version, checksum, scratch;
    int result = mfrOK;
    {
        CMatrixLineDigest digest(crc);
        while (lines.Next()) {
            const QStringView line = TrimBlanks(lines.Line());
            if (line.isEmpty())
                continue;
            if (crc) {
                if (line.startsWith(QLatin1String("#CRC"))) {
                    // "#CRC" alone gives no checksum.
                    if (line.size() > 5)
                        checksum = TrimChars(line.mid(5).toString(), Torvel::LineValues::kBlanks);
                    break;
                }
                digest.Add(lines.Bytes(line));
            }
            if (IsMatrixMarker(line)) {
                if (enrTable && !enrSeen && line == QLatin1String("[Filetype ENR]"))
                    enrSeen = true;
                else if (enrSeen && line.size() >= 13 && line.startsWith(QLatin1String("[Version")))
                    version = line.mid(9, 3).toString();
                continue;
            }
            double scale = 1.0;
            const QStringView data = PrepareMatrixDataLine(
                line, flags, enrTable && version == QLatin1String("1.0"), true, scratch, scale);
            // Counted against the caps before anything is sized or kept.
            const unsigned count = Torvel::LineValues::ForEach(
                data, true, [](unsigned, double) {}, kMaxMatrixCols + 1);
            if (count == 0)
                continue;
            if (count > kMaxMatrixCols)
                return mfrCannotOpen;
            if (cols == 0)
                cols = count;
            if (count != cols)
                return mfrColumnCount;
            if (++rows > kMaxMatrixRows)
                return mfrCannotOpen;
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
    lines.Rewind();
    while (lines.Next()) {
        const QStringView line = TrimBlanks(lines.Line());
        const bool marker = !line.isEmpty() && IsMatrixMarker(line);
        if (header && marker) {
            QString text = line.toString();
            if (enrSeen) {
                if (text.contains(QLatin1String("[Version")) || text.contains(QLatin1String("[Filetype")) ||
                    text.startsWith(QLatin1Char('!')) || text.startsWith(QLatin1Char('#')))
                    continue;
                for (const auto& key : kEnrKeys)
                    text.replace(QLatin1String(key[0]), dgettext_q("KelComp", key[1]));
            }
            if (!headerText.isEmpty())
                headerText += QLatin1Char('\n');
            headerText += text;
            if (crc && text.startsWith(QLatin1String("#CRC")))
                break;
            continue;
        }
        // Lines after the checksum line belong to nothing the first pass counted.
        if (crc && line.startsWith(QLatin1String("#CRC")))
            break;
        if (!matrix || line.isEmpty())
            continue;
        double scale = 1.0;
        if (enrTable && (version == QLatin1String("1.0") || version == QLatin1String("1.1")))
            scale = 0.000001;
        const QStringView data = PrepareMatrixDataLine(
            line, flags, enrTable && version == QLatin1String("1.0"), false, scratch, scale);
        const unsigned count = Torvel::LineValues::ForEach(data, true, [&](unsigned c, double v) {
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

} // namespace

int ReadMatrixText(ICustomMatrix<double>* matrix, const QString& text, QString* header, unsigned flags,
                   bool acceptBadChecksum) {
    CMatrixLines lines{QStringView(text)};
    return ReadMatrixLines(matrix, lines, header, flags, acceptBadChecksum);
}

int LoadCustomMatrixFromFile(ICustomMatrix<double>* matrix, const QString& fileName, QString* header,
                             unsigned flags, bool acceptBadChecksum) {
    std::string bytes;
    if (Torvel::ReadWholeFile(fileName, bytes, kMaxMatrixFileBytes) != 0)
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
    // The system's 8-bit code page is 1251 for every kind of matrix file; the
    // lines are decoded one at a time.
    CMatrixLines lines(content);
    return ReadMatrixLines(matrix, lines, header, flags, acceptBadChecksum);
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
