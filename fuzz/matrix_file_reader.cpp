// Matrix file reader: the first byte picks the file name's extension, the
// second the reader's flags (bit 7: accept a bad checksum); the rest is the
// file. Every extension, flag and the scrambled form are reached; the file
// is also read with a null matrix, as a detector table, and (unscrambled) as
// text decoded beforehand, which must read alike: a file's marker lines are
// looked at and kept from its bytes, never decoded alone.
#include "FuzzTempFolder.h"
#include "matrix/DetectorChar.h"
#include "matrix/MatrixFile.h"
#include "matrix/SimpleMatrix.h"
#include "text/TextFunctions.h"

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <string>
#include <string_view>

namespace {

const char* const kExtensions[] = {".txt", ".DET", ".NGD", ".CSV", ".ENR", ".det", ".csv", ".enr"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const std::string path = p9kfuzz::TempFile(std::string("input") + kExtensions[data[0] % 8]);
    const unsigned flags = data[1] & 0x7F;
    const bool accept = (data[1] & 0x80) != 0;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data + 2, 1, size - 2, f);
    std::fclose(f);
    const QString name = QString::fromStdString(path);
    CSimpleMatrix matrix;
    QString header;
    const int result = LoadCustomMatrixFromFile(&matrix, name, &header, flags, accept);
    const bool stored = result == 0 || (result == -2 && accept);
    if (stored && (matrix.Cols() == 0 || matrix.Rows() == 0))
        std::abort(); // a table was reported without any cell
    if (stored && (matrix.Cols() > kMaxMatrixCols || matrix.Rows() > kMaxMatrixRows))
        std::abort(); // more was kept than the caps allow
    if (!(flags & mfScrambled) && result != mfrWideText) {
        // What the file's name adds to the flags, and a UTF-8 byte-order mark
        // that is no part of the text.
        std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
        if (text.substr(0, 3) == "\xEF\xBB\xBF")
            text.remove_prefix(3);
        const QString extension = QString::fromLatin1(kExtensions[data[0] % 8]).toUpper();
        unsigned textFlags = flags;
        if (extension == QLatin1String(".CSV"))
            textFlags |= mfComma;
        else if (extension == QLatin1String(".ENR"))
            textFlags |= mfNoBlankLine;
        CSimpleMatrix decoded;
        QString decodedHeader;
        if (ReadMatrixText(&decoded, AtoU(text), &decodedHeader, textFlags, accept) != result)
            std::abort(); // the file and its decoded text read differently
        if (stored && decodedHeader != header)
            std::abort();
        if (stored && (decoded.Cols() != matrix.Cols() || decoded.Rows() != matrix.Rows()))
            std::abort();
        for (unsigned r = 0; stored && r < matrix.Rows(); ++r)
            for (unsigned c = 0; c < matrix.Cols(); ++c) {
                const double a = matrix.GetValue(c, r), b = decoded.GetValue(c, r);
                if (a != b && !(std::isnan(a) && std::isnan(b)))
                    std::abort();
            }
    }
    QString alone;
    if (LoadCustomMatrixFromFile(nullptr, name, &alone, flags, accept) != result)
        std::abort(); // the result must not depend on the matrix
    CSimpleMatrix detector;
    // Only a safe read is asked of the detector reader: refusing the input is an answer.
    (void)LoadDetectorChar(&detector, name, &header, accept);
    GetParameter(header, QStringLiteral("VERSION"), QStringLiteral("0"));
    std::remove(path.c_str());
    return 0;
}
