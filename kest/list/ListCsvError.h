#pragma once
// Why a list file was refused: the kind, the line and what on it.
#include <QString>
#include <cstddef>
#include <string>

struct SListCsvError {
    enum class EKind {
        None,
        TooManySegments,  // more lines than the table has room for
        LineTooLong,      // over the line cap, not read
        LeadingEmptyLine, // an empty line before the first line of numbers
        MixedSeparators,  // ";" on some lines and not on others
        NotANumber,       // a field that is no number (text, "nan", "inf", ...)
        NumberTooLarge,   // a number no double holds (1e999)
        TooManyNumbers,   // more numbers than a line of the format holds
        NoNumber,         // a line of separators or blanks only
        CountDiffers,     // not as many numbers as the line before
        FrequencyOutOfRange,
        PowerOutOfRange,
        PointsOutOfRange, // a negative point count, or more than a list holds
    };
    EKind Kind = EKind::None;
    std::size_t Line = 0;  // 1-based, empty lines counted
    std::string Field;     // the field that is no number, as far as it is shown
    std::size_t Count = 0; // numbers on the line
    std::size_t Expected = 0;
    double Value = 0; // the frequency, power or point count out of range
    double Min = 0, Max = 0;
};

// The reason for the operator, one line naming the line of the file; empty
// for None and TooManySegments (the caller says those as the table holds).
QString ListCsvErrorText(const SListCsvError& error);
