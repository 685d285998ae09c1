#pragma once
// Touchstone S-parameter files (version 1 layout): "!" comment lines, one "#"
// option line, one data line per frequency point and, in a two-port file, a
// block of noise parameters that begins where the frequency falls.
// In memory: one row per frequency point; column 0 the frequency in Hz, then
// a real and an imaginary column for each parameter in the file's order
// (S11, S21, S12, S22 for two ports). Noise: frequency in Hz, NFmin as a
// linear power ratio, |Gamma_opt|, its angle in degrees, the fifth value.
#include "matrix/CustomMatrix.h"

#include <QString>
#include <QStringList>

enum ETouchstoneFormat : int { etfDB = 0, etfMA = 1, etfRI = 2 };

enum ETouchstoneResult : int {
    etrOK = 0,
    etrCannotOpen = -1,  // missing, unreadable, unwritable or too large a file
    etrColumnCount = -3, // a data line with another count than its block's first
    etrUnsupported = -5, // not 1 or 2 ports, no data, bad noise lines, unknown unit or format
    etrNoMatrix = -6,    // no S-parameter matrix, or fewer than 2 columns to write
};

class SParamMatrix {
public:
    // matrix is not owned.
    explicit SParamMatrix(ICustomMatrix<double>* matrix) : FMatrix(matrix) {}

    // Reads fileName into the matrix and, when a noise block is found, into
    // noise (may be null; a file without noise leaves it alone). The comment
    // lines (each with its "!", joined without separator) go into comment,
    // at most capacity units including a terminating NUL; commentLength (may
    // be null) gets the length the whole comment needs with its NUL. Results
    // as ETouchstoneResult.
    [[nodiscard]] int Load(const QString& fileName, QChar* comment, int capacity, int* commentLength,
                           ICustomMatrix<double>* noise);
    // The same with the whole comment (may be null).
    [[nodiscard]] int Load(const QString& fileName, QString* comment, ICustomMatrix<double>* noise);
    // Writes the matrix (and noise, may be null) in format; a name without
    // any "." gets ".s1p" to ".s4p". Frequencies in Hz, reference 50 Ohm.
    // 0; -6 for fewer than 2 columns (nothing written); -1 when the file
    // cannot be written (the old file is then as it was).
    [[nodiscard]] int Save(const QString& fileName, const QString& comment,
                           const ICustomMatrix<double>* noise, ETouchstoneFormat format);
    // Brings the values read under the option words to Hz and real/imaginary
    // pairs; false on an unknown unit or format word.
    [[nodiscard]] bool ChangeMatrix(ICustomMatrix<double>* noise);
    // Turns every magnitude/angle (degrees) pair into real/imaginary.
    void ConvertToComplex();

    // The words of the last option line read, without its "#" word, up to
    // the five that mean something (unit, parameter, format, "R" and its
    // value); any further words are ignored. Kept from one load to the next
    // through the same object.
    const QStringList& Options() const { return FOptions; }

private:
    // Both passes; the comment lines are appended to comment (may be null),
    // and delivered tells whether the second pass ran.
    [[nodiscard]] int LoadFile(const QString& fileName, QString* comment, bool& delivered,
                               ICustomMatrix<double>* noise);

    QStringList FOptions;
    ICustomMatrix<double>* FMatrix;
};

// A fresh SParamMatrix over matrix: -6 for a null matrix, -1 for a missing file.
[[nodiscard]] int LoadTouchstone(const QString& fileName, ICustomMatrix<double>* matrix, QChar* comment,
                                 int capacity, int* commentLength, ICustomMatrix<double>* noise);
[[nodiscard]] int LoadTouchstone(const QString& fileName, ICustomMatrix<double>* matrix, QString* comment,
                                 ICustomMatrix<double>* noise);
[[nodiscard]] int SaveTouchstone(const QString& fileName, ICustomMatrix<double>* matrix,
                                 const QString& comment, const ICustomMatrix<double>* noise,
                                 ETouchstoneFormat format);
