#include "matrix/Touchstone.h"

#include "matrix/LineValues.h"
#include "matrix/MatrixFile.h"
#include "text/TextFunctions.h"
#include "core/AtomicFile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLatin1StringView>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Calls f with each line of the file's bytes as a Latin-1 view, one at a
// time: a line is made text only where its use needs it, so neither millions
// of short lines nor one line of millions of words is copied whole for
// nothing. CR LF counts as one line end. Stops when f returns false.
template <class F> void ForEachTouchstoneLine(std::string_view bytes, F&& f) {
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::size_t stop = end;
        if (stop > start && end < bytes.size() && bytes[stop - 1] == '\r')
            --stop;
        if (!f(QLatin1StringView(bytes.data() + start, static_cast<qsizetype>(stop - start))))
            return;
        start = end + 1;
    }
}

// The most values a line of a table this reader takes holds (a two-port
// data line); one more tells a line that has too many.
constexpr unsigned kMaxTouchstoneLineValues = 9;

// The numbers at the start of a line, decimal commas read as points; no more
// than one past kMaxTouchstoneLineValues. A comment, option or bracketed line
// holds none and is not looked at. The values are read from the line's bytes
// (each the character it stands for); only a line with commas is copied, to
// change them, and a line may be most of the file.
std::vector<double> TouchstoneNumbers(QLatin1StringView bytes) {
    if (bytes.startsWith(u'!') || bytes.startsWith(u'#') || bytes.startsWith(u'['))
        return {};
    std::string_view line(bytes.data(), static_cast<std::size_t>(bytes.size()));
    std::string points;
    if (line.find(',') != std::string_view::npos) {
        points.assign(line);
        std::replace(points.begin(), points.end(), ',', '.');
        line = points;
    }
    std::vector<double> values;
    Torvel::LineValues::ForEach(
        line, false, [&](unsigned, double v) { values.push_back(v); }, kMaxTouchstoneLineValues + 1);
    return values;
}

// The words of an option line that mean something: unit, parameter,
// format, "R" and the reference impedance.
constexpr qsizetype kMaxTouchstoneOptionWords = 5;

// The words after the first (the "#") of an option line, split at blanks, no
// more than kMaxTouchstoneOptionWords: the words past them are not looked
// at, so a line of millions of words costs nothing beyond the file's bytes.
QStringList TouchstoneOptionWords(QLatin1StringView line) {
    QStringList words;
    qsizetype at = 0;
    bool hash = true;
    while (words.size() < kMaxTouchstoneOptionWords) {
        while (at < line.size() && Torvel::LineValues::IsBlank(line[at]))
            ++at;
        if (at == line.size())
            break;
        const qsizetype start = at;
        while (at < line.size() && !Torvel::LineValues::IsBlank(line[at]))
            ++at;
        if (!hash)
            words.append(line.sliced(start, at - start).toString());
        hash = false;
    }
    return words;
}

double TouchstoneCell(const ICustomMatrix<double>* m, unsigned col, unsigned row) {
    return col < m->Cols() ? m->GetValue(col, row) : 0.0;
}

std::string TouchstoneGeneral(double value, int precision) {
    std::string s;
    Torvel::LineValues::AppendGeneral(s, value, precision);
    return s;
}

void TouchstonePadLeft(std::string& out, const std::string& text, std::size_t width) {
    if (text.size() < width)
        out.append(width - text.size(), ' ');
    out += text;
}

// A value of a data or noise line: a negative one after one blank in 16
// places, any other after two blanks in 15; without a field when asked.
void AppendTouchstoneValue(std::string& out, double value, int precision, bool field) {
    const bool negative = value < 0;
    out += negative ? " " : "  ";
    const std::string text = TouchstoneGeneral(value, precision);
    if (field)
        TouchstonePadLeft(out, text, negative ? 16 : 15);
    else
        out += text;
}

void AppendTouchstoneFrequency(std::string& out, double value) {
    TouchstonePadLeft(out, TouchstoneGeneral(value, 13), 11);
}

} // namespace

int SParamMatrix::Load(const QString& fileName, QChar* comment, int capacity, int* commentLength,
                       ICustomMatrix<double>* noise) {
    if (commentLength)
        *commentLength = 0;
    const bool wantComment = comment && commentLength;
    QString text;
    bool delivered = false;
    const int result = LoadFile(fileName, wantComment ? &text : nullptr, delivered, noise);
    if (wantComment && delivered) {
        const int needed = static_cast<int>(std::min<qsizetype>(text.size(), INT32_MAX - 1)) + 1;
        if (capacity > 0) {
            const int stored = std::min(needed - 1, capacity - 1);
            std::copy_n(text.constData(), stored, comment);
            comment[stored] = QChar();
        }
        *commentLength = needed;
    }
    return result;
}

int SParamMatrix::Load(const QString& fileName, QString* comment, ICustomMatrix<double>* noise) {
    QString text;
    bool delivered = false;
    const int result = LoadFile(fileName, comment ? &text : nullptr, delivered, noise);
    if (comment && delivered)
        *comment = text;
    return result;
}

int SParamMatrix::LoadFile(const QString& fileName, QString* comment, bool& delivered,
                           ICustomMatrix<double>* noise) {
    Torvel::CFileBytes bytes;
    if (Torvel::ReadWholeFile(fileName, bytes, kMaxMatrixFileBytes) != 0)
        return etrCannotOpen;

    // Pass 1: the shape of both blocks, the rows counted against the cap
    // before anything is sized or kept.
    double previous = -std::numeric_limits<double>::infinity();
    bool inNoise = false;
    std::size_t sCols = 0, nCols = 0;
    unsigned sRows = 0, nRows = 0;
    int refused = etrOK;
    ForEachTouchstoneLine(std::string_view(bytes.data(), bytes.size()), [&](QLatin1StringView line) {
        const std::vector<double> values = TouchstoneNumbers(line);
        if (values.empty())
            return true;
        if (values.size() > kMaxTouchstoneLineValues) {
            refused = etrUnsupported;
            return false;
        }
        if (!inNoise && values[0] >= previous)
            previous = values[0];
        else
            inNoise = true;
        std::size_t& cols = inNoise ? nCols : sCols;
        if (cols == 0)
            cols = values.size();
        else if (cols != values.size())
            refused = etrColumnCount;
        if (refused == etrOK && sRows + nRows == kMaxMatrixRows)
            refused = etrCannotOpen;
        ++(inNoise ? nRows : sRows);
        return refused == etrOK;
    });
    if (refused != etrOK)
        return refused;
    if ((sCols != 3 && sCols != 9) || sRows == 0)
        return etrUnsupported;
    const bool noiseFound = noise && nRows > 0;
    if (noiseFound && nCols != 5)
        return etrUnsupported;
    FMatrix->SetSize(static_cast<unsigned>(sCols), sRows);
    if (noiseFound)
        noise->SetSize(5, nRows);

    // Pass 2: the values, the comment and the option words. Only cells the
    // matrices hold after sizing are written.
    unsigned row = 0;
    ForEachTouchstoneLine(std::string_view(bytes.data(), bytes.size()), [&](QLatin1StringView line) {
        const QChar first = line.isEmpty() ? QChar() : QChar(line.front());
        if (first == u'!' && comment) {
            *comment += line;
        } else if (first == u'#') {
            FOptions = TouchstoneOptionWords(line);
        } else if (first != u'[') {
            const std::vector<double> values = TouchstoneNumbers(line);
            if (values.empty())
                return true;
            ICustomMatrix<double>* target = row < sRows ? FMatrix : noiseFound ? noise : nullptr;
            const unsigned r = row < sRows ? row : row - sRows;
            if (target) {
                for (unsigned k = 0; k < values.size(); ++k)
                    if (k < target->Cols() && r < target->Rows())
                        target->SetValue(k, r, values[k]);
            }
            ++row;
        }
        return true;
    });
    delivered = true;
    // Only a noise matrix that this file filled is converted.
    return ChangeMatrix(noiseFound ? noise : nullptr) ? etrOK : etrUnsupported;
}

bool SParamMatrix::ChangeMatrix(ICustomMatrix<double>* noise) {
    if (FOptions.isEmpty())
        return true;
    const QString unit = UpperCaseW(FOptions[0]);
    double factor = 0;
    const std::pair<const char*, double> units[] = {
        {"HZ", 1.0}, {"KHZ", 1e3}, {"MHZ", 1e6}, {"GHZ", 1e9}, {"THZ", 1e12}};
    for (const auto& [word, f] : units)
        if (unit == QLatin1String(word))
            factor = f;
    if (factor == 0)
        return false;
    if (FMatrix->Cols() > 0)
        for (unsigned r = 0; r < FMatrix->Rows(); ++r)
            FMatrix->SetValue(0, r, FMatrix->GetValue(0, r) * factor);
    if (noise && noise->Cols() > 1) {
        for (unsigned r = 0; r < noise->Rows(); ++r) {
            noise->SetValue(0, r, noise->GetValue(0, r) * factor);
            noise->SetValue(1, r, std::pow(10.0, noise->GetValue(1, r) * 0.1));
        }
    }
    if (FOptions.size() < 3)
        return false;
    const QString format = UpperCaseW(FOptions[2]);
    if (format == QLatin1String("DB")) {
        for (unsigned r = 0; r < FMatrix->Rows(); ++r)
            for (unsigned c = 1; c < FMatrix->Cols(); c += 2)
                FMatrix->SetValue(c, r, std::pow(10.0, FMatrix->GetValue(c, r) * 0.05));
        ConvertToComplex();
    } else if (format == QLatin1String("MA")) {
        ConvertToComplex();
    } else if (format != QLatin1String("RI")) {
        return false;
    }
    return true;
}

void SParamMatrix::ConvertToComplex() {
    const unsigned cols = FMatrix->Cols();
    for (unsigned r = 0; r < FMatrix->Rows(); ++r) {
        for (unsigned c = 1; c + 1 < cols; c += 2) {
            const double m = FMatrix->GetValue(c, r);
            const double a = FMatrix->GetValue(c + 1, r) * (1.0 / 180.0) * std::numbers::pi;
            FMatrix->SetValue(c, r, m * std::cos(a));
            FMatrix->SetValue(c + 1, r, m * std::sin(a));
        }
    }
}

int SParamMatrix::Save(const QString& fileName, const QString& comment, const ICustomMatrix<double>* noise,
                       ETouchstoneFormat format) {
    const unsigned cols = FMatrix->Cols();
    if (cols < 2)
        return etrNoMatrix;
    const unsigned ports = static_cast<unsigned>(std::ceil(std::sqrt((cols - 1) * 0.5)));
    const unsigned pairColumns = 2 * ports * ports;
    QString name = fileName;
    if (!name.contains(QLatin1Char('.')) && ports >= 1 && ports <= 4)
        name += QStringLiteral(".s%1p").arg(ports);

    std::string out = "! Torvel, Research & Production Company\n";
    out += "! Date: " +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    out += '\n';
    QString text = TrimChars(comment, QStringLiteral(" \t\r\n"));
    if (!text.isEmpty()) {
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1String("\n"), QLatin1String("\n! "));
        out += "! " + UtoA(text) + '\n';
    }
    const char* word = format == etfDB ? "dB" : format == etfMA ? "MA" : format == etfRI ? "RI" : "";
    out += std::string("# Hz S ") + word + " R 50\n";
    for (unsigned r = 0; r < FMatrix->Rows(); ++r) {
        AppendTouchstoneFrequency(out, FMatrix->GetValue(0, r));
        for (unsigned c = 1; c < pairColumns; c += 2) {
            const double re = TouchstoneCell(FMatrix, c, r);
            const double im = TouchstoneCell(FMatrix, c + 1, r);
            const double m = std::sqrt(re * re + im * im);
            if (format == etfDB && m == 0) {
                out += " -200 0";
                continue;
            }
            const double first = format == etfDB ? 20 * std::log10(m) : format == etfRI ? re : m;
            const double second = format == etfRI ? im : std::atan2(im, re) * 180 * (1 / std::numbers::pi);
            AppendTouchstoneValue(out, first, 12, true);
            AppendTouchstoneValue(out, second, 12, c != pairColumns - 1);
        }
        out += '\n';
    }
    if (noise) {
        out += "! NOISE PARAMETERS\n! Frequency NF(dB) REFL PHASE ENR\n";
        for (unsigned r = 0; r < noise->Rows(); ++r) {
            AppendTouchstoneFrequency(out, TouchstoneCell(noise, 0, r));
            AppendTouchstoneValue(
                out, 10 * std::log10(std::max(std::fabs(TouchstoneCell(noise, 1, r)), 1e-100)), 13, true);
            AppendTouchstoneValue(out, TouchstoneCell(noise, 2, r), 13, true);
            AppendTouchstoneValue(out, TouchstoneCell(noise, 3, r), 13, true);
            AppendTouchstoneValue(out, TouchstoneCell(noise, 4, r), 13, false);
            out += '\n';
        }
    }
    return Torvel::WriteFileAtomic(name, out) == 0 ? etrOK : etrCannotOpen;
}

int LoadTouchstone(const QString& fileName, ICustomMatrix<double>* matrix, QChar* comment, int capacity,
                   int* commentLength, ICustomMatrix<double>* noise) {
    if (!matrix)
        return etrNoMatrix;
    if (!QFileInfo::exists(fileName))
        return etrCannotOpen;
    return SParamMatrix(matrix).Load(fileName, comment, capacity, commentLength, noise);
}

int LoadTouchstone(const QString& fileName, ICustomMatrix<double>* matrix, QString* comment,
                   ICustomMatrix<double>* noise) {
    if (!matrix)
        return etrNoMatrix;
    if (!QFileInfo::exists(fileName))
        return etrCannotOpen;
    return SParamMatrix(matrix).Load(fileName, comment, noise);
}

int SaveTouchstone(const QString& fileName, ICustomMatrix<double>* matrix, const QString& comment,
                   const ICustomMatrix<double>* noise, ETouchstoneFormat format) {
    if (!matrix)
        return etrNoMatrix;
    return SParamMatrix(matrix).Save(fileName, comment, noise, format);
}
