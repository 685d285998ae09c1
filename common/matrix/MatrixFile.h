#pragma once
// Matrix text files: a free-text header, then one line of values per row,
// optionally closed by a "#CRC " line holding the GOST R 34.11-94 digest of
// the header and data lines. Files are code page 1251 bytes.
#include "matrix/CustomMatrix.h"

#include <QString>
#include <QStringView>
#include <cstddef>
#include <optional>
#include <string>

// Bit set shared by the writer, the reader and the matrix editor.
enum EMatrixFlags : unsigned {
    mfCRC = 0x01,          // "#CRC " line (writer: appended; reader: verified)
    mfScrambled = 0x02,    // the whole file XORed with the package's key
    mfComma = 0x04,        // "," between values (reader: a comma splits values)
    mfNoBlankLine = 0x08,  // writer: no empty line after the header; reader: an ENR table
    mfCRLF = 0x10,         // writer: CR LF line ends
    mfCommaSpace = 0x20,   // writer: ", " between values (only without mfComma)
    mfCodePage1251 = 0x40, // reader: decode in code page 1251
};

// Results of the writer and the reader.
// The largest matrix or Touchstone text file read: a million rows (the most
// the matrix editor holds) of a detector table at full precision, or half a
// million frequencies of a two-port Touchstone file, stay below it. A larger
// file is refused by its size (mfrCannotOpen, Touchstone -1) before a byte is read.
constexpr std::size_t kMaxMatrixFileBytes = std::size_t(128) << 20;
// Under that cap a file could still make tens of millions of rows or one
// line of tens of millions of values, each costing far more than its bytes.
// Rows and values per line are counted before a value is kept: a million rows
// is the most the matrix editor holds; the widest tables of the system have a
// few dozen columns (a four-port S-parameter table has 33), and 1024 leaves
// ample room. A file with more is refused as one over the byte cap
// (mfrCannotOpen, Touchstone -1); a Touchstone line has at most 9 values.
// A "#CRC" line whose checksum is longer than a digest's is refused the same
// way by a read without mfCRC (one with it finds the checksum bad).
constexpr unsigned kMaxMatrixRows = 1000000;
constexpr unsigned kMaxMatrixCols = 1024;

enum EMatrixFileResult : int {
    mfrOK = 0,
    mfrCannotOpen = -1,  // cannot open, write or replace the file, or it is too large
    mfrBadChecksum = -2, // mfCRC given and the "#CRC" line is missing or differs
    mfrColumnCount = -3, // a data line with another count of values
    mfrNoData = -4,      // no row or no column
    mfrNoVersion = -5,   // ENR table with "[Filetype ENR]" but no usable "[Version"
    mfrWideText = -7,    // ".ENR" file beginning with a UTF-16 or UTF-32 byte-order mark
};

// Writes the matrix to fileName through a temporary file renamed over it:
// 0; -1 when the file cannot be written or replaced (the target is then as it
// was and no temporary file is left); -4 for a matrix without rows or
// columns (nothing is written). A name ending in ".csv" (any case) gets ","
// separators unless the file is scrambled.
[[nodiscard]] int SaveCustomMatrixToFile(const ICustomMatrix<double>* matrix, const QString& fileName,
                                         const QString& header, unsigned flags);

// The file's text (header block, separating line, rows, "#CRC " line) in code
// page 1251 appended to out: 0, or -4 for a matrix without rows or columns
// (nothing appended). Values are written like printf's "%.13g" in the C
// locale; non-finite ones as "nan", "inf" and "-inf".
[[nodiscard]] int WriteMatrixText(const ICustomMatrix<double>* matrix, std::string& out,
                                  const QString& header, unsigned flags);

// Each byte as two upper-case hexadecimal digits, the first byte first.
std::string BytesToHex(const unsigned char* bytes, unsigned count);

// XORs data with the package's 30-byte key from its start (its own inverse).
void ScrambleMatrixBytes(std::string& data);
void ScrambleMatrixBytes(char* data, std::size_t size);

// Reads a matrix file into matrix (may be null: then only checked, and the
// header returned) and header (may be null). Results as EMatrixFileResult;
// on every failure the matrix and the header are left as they were, except
// -2 with acceptBadChecksum, which delivers both. The extension adds flags:
// ".CSV" mfComma, ".ENR" the ENR table (neither for a scrambled file), ".DET"
// mfCodePage1251. A leading UTF-8 byte-order mark is skipped.
[[nodiscard]] int LoadCustomMatrixFromFile(ICustomMatrix<double>* matrix, const QString& fileName,
                                           QString* header, unsigned flags, bool acceptBadChecksum);

// The two-pass reader over decoded text (what LoadCustomMatrixFromFile does
// after opening and decoding): same results except -7 (and -1 only for a text
// of more rows or columns than the caps).
[[nodiscard]] int ReadMatrixText(ICustomMatrix<double>* matrix, const QString& text, QString* header,
                                 unsigned flags, bool acceptBadChecksum);

// The value of the header parameter name ("#VERSION 3" gives "3" for
// "VERSION"), or defaultValue. The first line that begins with "#" directly
// followed by name matches (a prefix match: "#VERSIONS 2" gives "S 2").
QString GetParameter(const QString& text, const QString& name, const QString& defaultValue);
// The value GetParameter gives, as a piece of text (nothing when no line
// matches): a value that is most of a file is looked at without a copy.
[[nodiscard]] std::optional<QStringView> FindParameter(QStringView text, QStringView name);
