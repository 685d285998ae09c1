#pragma once
// List files. SRF keeps the segments, one a line, tab-separated; CSV keeps
// the expanded points, one a line, "frequency;power". Numbers are written as
// "%.13g" in the C locale, lines end with CR LF, the text is ASCII.
#include "list/ListCsvError.h"
#include "list/ListPoints.h"
#include "list/ListValueRange.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace KestList {

// A number as the list files write it ("%.13g", "." as decimal point).
std::string FormatListNumber(double value);

// Reads the decimal numbers of one line in order, as a stream's number
// extraction does: blanks and tabs are skipped, and reading stops at the first
// text that does not start a number ("nan" and "inf" included) or at a number
// too large for a double. The numbers go into cells from index `at` on while
// they fit; the rest are read and not kept. Returns how many were read; stop,
// when given, receives where reading stopped (text.size() when the text holds
// nothing but numbers and blanks). With wholeFields, a number must end at a
// blank or the text's end: one running straight into more text ("-5-6",
// "1.000.000") stops the reading at the start of its field. The list files
// and the pulse-packet files read their numbers through it.
std::size_t ReadLineNumbers(std::string_view text, std::span<double> cells, std::size_t at = 0,
                            std::size_t* stop = nullptr, bool wholeFields = false);

// Whole SRF text of a table: the short line for fixed and one-point
// segments, the full line otherwise.
std::string WriteSrfText(const std::vector<SListPoint>& segments);

// Whole CSV text: each segment expanded on its own as the instrument would
// get it (at most maxPoints points, powers under the limit).
std::string WriteCsvText(const std::vector<SListPoint>& segments, double maxPoints,
                         const PowerClamp& clampPower);

// The largest list file read: a line the program writes is under 160 bytes,
// and 256 a segment leaves room for other writers' spacing. A larger file is
// refused by its size, before a byte is read.
constexpr std::size_t kMaxListFileBytes = kMaxListSegments * 256;

// Reads SRF text into segments (appended): LF, CR LF and a lone CR end a
// line; any line becomes a segment, its numbers read up to the first text
// that is none, lines without numbers segments of zeros. False, segments
// left as they were and error (when given) telling why and on which line,
// when the text holds more than maxSegments segments (counted as they are
// read: no more are built), a point count below 0 or above kMaxListPoints,
// or, with a range given (a connected instrument's), a frequency or power
// outside it, a field that is no number or one no double holds (named as
// written), or a line of blanks.
bool ReadSrfText(std::string_view text, std::vector<SListPoint>& segments,
                 std::size_t maxSegments = kMaxListSegments, SListCsvError* error = nullptr,
                 const SListValueRange* range = nullptr);

// The longest CSV line read, checked before the line is: a line the program
// writes is under 60 bytes, and fourteen numbers of 25 digits with quotes and
// spacing stay far below it.
constexpr std::size_t kMaxCsvLineBytes = 4096;

// The most numbers a CSV line holds: the fifteen slots of a line, one left
// for the 1 after the last number.
constexpr std::size_t kMaxCsvLineNumbers = 14;

// Reads CSV text, one one-point segment a line: fields separated by ";" (on
// every line or on none), blanks or ","; "," as decimal comma in a field of
// its own; double quotes as blanks; trailing separators ignored. A line
// yields its frequency, its power (1 without one) and its point count (0
// without one). False, segments left as they were and error (when given)
// telling why, on mixed use of ";", differing numbers of fields, a field that
// is no number, a line longer than kMaxCsvLineBytes, with more than
// kMaxCsvLineNumbers numbers or none, a frequency or power outside range, a
// point count below 0 or above kMaxListPoints, or more than maxSegments
// segments. A leading UTF-8 byte-order mark is skipped; a line's length is
// checked with its stray CRs. A quoted field may hold line breaks, read as
// blanks: its line goes on over them (and is told by its first line).
bool ReadCsvText(std::string_view text, std::vector<SListPoint>& segments,
                 std::size_t maxSegments = kMaxListSegments, SListCsvError* error = nullptr,
                 const SListValueRange& range = {});

} // namespace KestList
