#include "matrix/DetectorChar.h"

#include "matrix/MatrixFile.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The leading decimal integer of text (blanks, an optional sign, digits); 0
// when it does not start with one.
long long DetectorLeadingInteger(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min(value * 10 + (text[i].unicode() - u'0'), 1000000000000LL);
    return negative ? -value : value;
}

} // namespace

int CNewDetectorMatrixConvertor::SetSize(unsigned cols, unsigned rows) {
    FTarget->SetSize(cols + 1, rows);
    FillAxis();
    return 0;
}

unsigned CNewDetectorMatrixConvertor::Rows() const {
    return FTarget->Rows();
}

unsigned CNewDetectorMatrixConvertor::Cols() const {
    const unsigned cols = FTarget->Cols();
    return cols == 0 ? 0 : cols - 1;
}

double CNewDetectorMatrixConvertor::GetValue(unsigned col, unsigned row) const {
    return FTarget->GetValue(col + 1, row);
}

int CNewDetectorMatrixConvertor::SetValue(unsigned col, unsigned row, double value) {
    return FTarget->SetValue(col + 1, row, value);
}

double CNewDetectorMatrixConvertor::AxisValue(unsigned row) {
    if (row == 0)
        return 0.0;
    // 5000000 * 2^-24 = 0.298023223876953125, doubling every 16 rows; formed in
    // extended precision and stored as a double.
    const long double power = std::pow(2.0L, static_cast<long double>(row - 1) * 0.0625L);
    return static_cast<double>(power * 5000000.0L * 0x1p-24L);
}

void CNewDetectorMatrixConvertor::FillAxis() {
    if (FTarget->Cols() == 0)
        return;
    for (unsigned i = 0; i < FTarget->Rows(); ++i)
        FTarget->SetValue(0, i, AxisValue(i));
}

int LoadDetectorChar(ICustomMatrix<double>* matrix, const QString& fileName, QString* header,
                     bool acceptBadChecksum) {
    QString fileHeader;
    int result = LoadCustomMatrixFromFile(nullptr, fileName, &fileHeader, 0, false);
    if (result != mfrOK)
        return result;
    // Read in place: the version line may be most of the file.
    const std::optional<QStringView> versionText = FindParameter(fileHeader, u"VERSION");
    const long long version = versionText ? DetectorLeadingInteger(*versionText) : 0;
    if (version == 0) {
        if (matrix) {
            CNewDetectorMatrixConvertor wrapper(matrix);
            result = LoadCustomMatrixFromFile(&wrapper, fileName, nullptr, 0, acceptBadChecksum);
            // A target that already had the table's size was not resized, so
            // its axis column is written here.
            if (result == mfrOK)
                wrapper.FillAxis();
        } else {
            result = LoadCustomMatrixFromFile(nullptr, fileName, nullptr, 0, acceptBadChecksum);
        }
    } else if (version == 3) {
        result = LoadCustomMatrixFromFile(matrix, fileName, nullptr, mfCRC, acceptBadChecksum);
    } else {
        return mfrNoVersion;
    }
    if (header && (result == mfrOK || (result == mfrBadChecksum && acceptBadChecksum)))
        *header = fileHeader;
    return result;
}
