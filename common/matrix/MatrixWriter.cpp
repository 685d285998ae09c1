// The matrix file writer and the pieces it shares with the reader.
#include "matrix/LineValues.h"
#include "matrix/MatrixDigest.h"
#include "matrix/MatrixFile.h"
#include "text/TextFunctions.h"
#include "core/AtomicFile.h"

#include <QStringList>
#include <array>

namespace {

// The package's own scramble key. Scrambling works on the file's bytes, so
// any byte values survive the code page.
constexpr std::array<unsigned char, 30> kMatrixScrambleKey = {
    0x5A, 0xC3, 0x17, 0x9E, 0x42, 0xB8, 0x6D, 0x21, 0xF4, 0x0B, 0x87, 0x3C, 0xE9, 0x55, 0x1F,
    0xA6, 0x70, 0xD2, 0x2E, 0x93, 0x4B, 0xCD, 0x08, 0x61, 0xBF, 0x36, 0xEA, 0x14, 0x7C, 0x99};

} // namespace

// Writes two uppercase digits per byte, high nibble first, so 0x5A becomes "5A"; a count of 0
// gives an empty string.
std::string BytesToHex(const unsigned char* bytes, unsigned count) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(2u * count);
    for (unsigned i = 0; i < count; ++i) {
        s += kDigits[bytes[i] >> 4];
        s += kDigits[bytes[i] & 0x0F];
    }
    return s;
}

// XOR with a repeating key is its own inverse, so a second call restores the data. The key
// position starts at 0 on each call, so a buffer must be processed whole, or in pieces whose sizes
// are multiples of the 30-byte key.
void ScrambleMatrixBytes(char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(static_cast<unsigned char>(data[i]) ^
                                    kMatrixScrambleKey[i % kMatrixScrambleKey.size()]);
}

void ScrambleMatrixBytes(std::string& data) {
    ScrambleMatrixBytes(data.data(), data.size());
}

// Appends to out without clearing it. An empty matrix returns before out is touched.
int WriteMatrixText(const ICustomMatrix<double>* matrix, std::string& out, const QString& header,
                    unsigned flags) {
    const unsigned rows = matrix->Rows();
    const unsigned cols = matrix->Cols();
    if (rows < 1 || cols < 1)
        return mfrNoData;
    const char* lineEnd = (flags & mfCRLF) ? "\r\n" : "\n";
    // mfComma wins when both comma flags are set.
    const char* separator = (flags & mfComma) ? "," : (flags & mfCommaSpace) ? ", " : "\t";
    CMatrixDigest digest((flags & mfCRC) != 0);
    if (!header.isEmpty()) {
        const QStringList pieces = header.split(QLatin1Char('\n'));
        for (const QString& raw : pieces) {
            const QString piece = TrimChars(raw, Torvel::LineValues::kBlanks);
            if (piece.isEmpty())
                continue;
            // Drops a checksum line carried in by the header, since a new one is written at the
            // end.
            if ((flags & mfCRC) && piece.startsWith(QLatin1String("#CRC")))
                continue;
            const std::string bytes = UtoA(piece);
            // Line ends stay out of the digest, so it is the same with or without mfCRLF.
            digest.Add(bytes.data(), bytes.size());
            out += bytes;
            out += lineEnd;
        }
        if (!(flags & mfNoBlankLine))
            out += '\n';
    }
    out.reserve(out.size() + std::size_t(rows) * cols * 14u);
    for (unsigned r = 0; r < rows; ++r) {
        // An offset, not a pointer, because appending may reallocate out.
        const std::size_t start = out.size();
        for (unsigned c = 0; c < cols; ++c) {
            if (c > 0)
                out += separator;
            // GetValue takes the column first.
            Torvel::LineValues::AppendGeneral(out, matrix->GetValue(c, r), 13);
        }
        // The separators are part of the digested row, so changing them changes the checksum.
        digest.Add(out.data() + start, out.size() - start);
        out += lineEnd;
    }
    if (flags & mfCRC) {
        out += "\n#CRC ";
        out += digest.Hex();
    }
    return mfrOK;
}

int SaveCustomMatrixToFile(const ICustomMatrix<double>* matrix, const QString& fileName,
                           const QString& header, unsigned flags) {
    // A .csv name in any letter case forces plain commas, even over mfCommaSpace, unless the
    // output is scrambled.
    if (!(flags & mfScrambled) && fileName.endsWith(QLatin1String(".CSV"), Qt::CaseInsensitive))
        flags |= mfComma;
    std::string text;
    const int result = WriteMatrixText(matrix, text, header, flags);
    if (result != mfrOK)
        return result;
    // Scrambling comes last, so the checksum covers the plain text and is itself scrambled.
    if (flags & mfScrambled)
        ScrambleMatrixBytes(text);
    return Torvel::WriteFileAtomic(fileName, text) == 0 ? mfrOK : mfrCannotOpen;
}
