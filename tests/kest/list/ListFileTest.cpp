// SRF and CSV list files: the lines byte for byte, the readers' cases and
// failures, round trips, and Python's csv module as an outside reader and
// writer.
#include "list/ListCsvError.h"
#include "list/ListFile.h"
#include "TestFiles.h"

#include "ListTestSegments.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The using-directive stays inside this file when test sources are compiled in batches.
namespace list_file_test {
using namespace KestList;

TEST(ListFile, NumbersAsPercent13g) {
    const double values[] = {10000000, 20000000000, -10.5,     0.0015, 1234567.891234,
                             1e-5,     1e13,        0.1 + 0.2, -0.0};
    for (double v : values) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.13g", v);
        EXPECT_EQ(FormatListNumber(v), buf);
    }
    EXPECT_EQ(FormatListNumber(1234567.891234), "1234567.891234");
}

TEST(ListFile, SrfLinesByteForByte) {
    EXPECT_EQ(WriteSrfText({ListSeg(1, 1e7, 1e7, -10, -10)}), "10000000\t-10\t1\t\r\n");
    EXPECT_EQ(WriteSrfText({ListSeg(501, 1e7, 2e10, 0, -10)}),
              "10000000\t20000000000\t0\t-10\t501\t1\t1\r\n");
    // One point with differing ends: the short form at the start values.
    EXPECT_EQ(WriteSrfText({ListSeg(1, 1e7, 2e7, -1, 3, 0, 0)}), "10000000\t-1\t1\t\r\n");
}

TEST(ListFile, SrfReaderCases) {
    struct Case {
        const char* text;
        SListPoint expected;
    };
    const Case cases[] = {
        {"1,5e9\t-10,5\t1\t", ListSeg(1, 1.5e9, 1.5e9, -10.5, -10.5)},
        {"1\t2\t3\t4\t5\r\n", ListSeg(5, 1, 2, 3, 4, 0, 0)},
        {"abc\n", ListSeg(0, 0, 0, 0, 0)},
        {"12abc 5 6 7 8\n", ListSeg(0, 12, 12, 0, 0)},
        {"7 nan 3 4 5\n", ListSeg(0, 7, 7, 0, 0)},
        {"7 inf 3 4 5\n", ListSeg(0, 7, 7, 0, 0)},
        {"1e400 2 3 4 5\n", ListSeg(0, 0, 0, 0, 0)},
        // Flags beyond the int range are clamped, NaN is never read.
        {"1 2 3 4 5 -1e20 7.9\n", ListSeg(5, 1, 2, 3, 4, INT_MIN, 7)},
        // A point count's fraction is dropped: -0.5 is 0, 100001.9 the most.
        {"1e9\t-5\t-0.5\t\r\n", ListSeg(0, 1e9, 1e9, -5, -5)},
        {"1e9\t2e9\t-5\t-6\t100001.9\t1\t1\r\n", ListSeg(100001, 1e9, 2e9, -5, -6)},
        // Numbers beyond the fifteen slots are ignored.
        {"1 2 3 4 5 1 1 8 9 10 11 12 13 14 15 16 17 18 19 20\n", ListSeg(5, 1, 2, 3, 4, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<SListPoint> out;
        ReadSrfText(c.text, out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], c.expected);
    }
}

TEST(ListFile, SrfRoundTripAndShortAfterFull) {
    const std::vector<SListPoint> table = {ListSeg(501, 1e7, 2e10, 0, -10, 0, 0),
                                           ListSeg(7, 2e9, 2e9, -3, -3, 0, 0),
                                           ListSeg(3, 1234567.891234, 0.0015, -10.5, 5)};
    const std::string text = WriteSrfText(table);
    std::vector<SListPoint> back;
    ReadSrfText(text + "\r\n", back); // an empty line gives nothing
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0], table[0]);
    EXPECT_EQ(back[1], ListSeg(7, 2e9, 2e9, -3, -3, 1, 1)); // fixed comes back ticked and linear
    EXPECT_EQ(back[2], table[2]);
}

// An SRF file reads what is merely odd, but a point count below 0 or above
// what a list holds refuses it always; with the caller's range (the
// connected instrument's) a frequency or power outside it, a field that is
// no number or none a double holds, and a line of blanks refuse it too: the
// line (a lone CR ends one, as LF and CR LF) and the value or the field as
// written are named, the segments left as they were.
TEST(ListFile, SrfValuesNoListHoldsAreRefusedNamingTheLine) {
    using EKind = SListCsvError::EKind;
    const SListValueRange instrument{1e5, 2e10, -130, 20};
    struct Case {
        const char* name;
        std::string text;
        bool connected;
        EKind kind;
        std::size_t line;
        double value;
        std::string field = "";
    };
    const Case cases[] = {
        {"two counts of -2^31", "1000000000\t-5\t-2147483648\t\r\n2000000000\t-5\t-2147483648\t\r\n", false,
         EKind::PointsOutOfRange, 1, -2147483648.0},
        {"+1 then -1", "1e9\t-5\t1\t\r\n2e9\t-6\t-1\t\r\n", false, EKind::PointsOutOfRange, 2, -1},
        {"a full line's count over a list", "1e9\t2e9\t-10\t-5\t100002\t1\t1\r\n", false,
         EKind::PointsOutOfRange, 1, 100002},
        {"a count of 10^20", "1 2 3 4 1e20 -1e20 7.9\n", false, EKind::PointsOutOfRange, 1, 1e20},
        {"the family's bottom on an instrument", "0\t35\t1\t\r\n110000000000\t-140\t1\t\r\n", true,
         EKind::FrequencyOutOfRange, 1, 0},
        {"a stop frequency above", "1e9\t1.1e11\t-10\t-5\t3\t1\t1\r\n", true, EKind::FrequencyOutOfRange, 1,
         1.1e11},
        {"a power below, after an empty line", "\r\n1e9\t-5\t1\t\r\n1e9\t-140\t1\t\r\n", true,
         EKind::PowerOutOfRange, 3, -140},
        {"a stop power above", "1e9\t2e9\t-10\t20.5\t3\t1\t1\r\n", true, EKind::PowerOutOfRange, 1, 20.5},
        {"a junk line", "1e9\t-5\t1\t\r\njunk\r\n", true, EKind::NotANumber, 2, 0, "junk"},
        {"a typographic minus", "1000000000\t\u221250\t1\r\n2000000000\t\u221260\t2\r\n", true,
         EKind::NotANumber, 1, 0, "\u221250"},
        {"nan", "1000000000\tnan\t1\n", true, EKind::NotANumber, 1, 0, "nan"},
        {"-inf", "1000000000\t-inf\t1\n", true, EKind::NotANumber, 1, 0, "-inf"},
        {"a power too small for a double", "1000000000\t1e-400\t1\n", true, EKind::NumberTooLarge, 1, 0,
         "1e-400"},
        {"a frequency too large for a double", "1e400\t-5\t1\n", true, EKind::NumberTooLarge, 1, 0, "1e400"},
        {"hexadecimal", "0x10 -5 1\n", true, EKind::NotANumber, 1, 0, "0x10"},
        {"a \";\" file", "1000000000;-50;1\n2000000000;-60;2\n", true, EKind::NotANumber, 1, 0,
         "1000000000;-50;1"},
        {"text after a number", "1e9\t-5\t1\r\n12abc 5 6 7 8\r\n", true, EKind::NotANumber, 2, 0, "12abc"},
        {"a decimal comma and a unit", "1e9\t-5,5dBm\t1\t\r\n", true, EKind::NotANumber, 1, 0, "-5,5dBm"},
        {"a full line's flag", "1e9\t2e9\t-10\t-5\t3\tx\t1\r\n", true, EKind::NotANumber, 1, 0, "x"},
        {"a sign alone", "1e9\t-5\t+\r\n", true, EKind::NotANumber, 1, 0, "+"},
        {"a NUL byte", std::string("1e9\t-5\0\t1\r\n", 11), true, EKind::NotANumber, 1, 0,
         std::string("-5\0", 3)},
        {"commas between fields", "1000000000,-5,1\r\n2000000000,-60,2\r\n", true, EKind::NotANumber, 1, 0,
         "1000000000,-5,1"},
        {"two numbers glued", "1000000000\t-5-6\t1\r\n", true, EKind::NotANumber, 1, 0, "-5-6"},
        {"dots between thousands", "1.000.000.000\t-5\t1\r\n", true, EKind::NotANumber, 1, 0,
         "1.000.000.000"},
        {"a sign glued on, second line", "1e9 -5 1\n2e9 -5+6 1\n", true, EKind::NotANumber, 2, 0, "-5+6"},
        {"a line of blanks", "1e9\t-5\t1\t\r\n \t\r\n", true, EKind::NoNumber, 2, 0},
        {"CR line ends, the third line too hot",
         "1000000000\t-5\t1\r2000000000\t-130\t2\r3000000000\t50\t3\r", true, EKind::PowerOutOfRange, 3, 50},
        {"CR line ends, a count below 0", "1e9\t-5\t1\r2e9\t-5\t-1\r", false, EKind::PointsOutOfRange, 2, -1},
        {"mixed line ends counted as lines", "1e9\t-5\t1\n\r\n1e9\t-5\t1\r\r\n1e9\t-5\t1\r\r1e9\tjunk\n",
         true, EKind::NotANumber, 7, 0, "junk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SListPoint> out = {ListSeg(9, 9, 9, 9, 9)};
        SListCsvError error;
        EXPECT_FALSE(ReadSrfText(c.text, out, kMaxListSegments, &error, c.connected ? &instrument : nullptr));
        EXPECT_EQ(error.Kind, c.kind);
        EXPECT_EQ(error.Line, c.line);
        EXPECT_EQ(error.Value, c.value);
        EXPECT_EQ(error.Field, c.field);
        EXPECT_EQ(out, std::vector<SListPoint>{ListSeg(9, 9, 9, 9, 9)});
    }
    // Without an instrument the family's edges, junk, a count of -0.5 and
    // numbers glued by commas read as the format has them; with one, its own
    // edges.
    std::vector<SListPoint> out;
    SListCsvError error;
    EXPECT_TRUE(ReadSrfText("0\t35\t1\t\r\njunk\r\n110000000000\t-140\t-0.5\t\r\n1000000000,-5,1\r\n", out,
                            kMaxListSegments, &error));
    EXPECT_EQ(error.Kind, EKind::None);
    EXPECT_EQ(out, (std::vector<SListPoint>{ListSeg(1, 0, 0, 35, 35), ListSeg(0, 0, 0, 0, 0),
                                            ListSeg(0, 1.1e11, 1.1e11, -140, -140),
                                            ListSeg(0, 1e9, 1e9, -5.1, -5.1)}));
    out.clear();
    EXPECT_TRUE(ReadSrfText("100000\t20000000000\t-130\t20\t100001\t1\t1\r\n", out, kMaxListSegments, &error,
                            &instrument));
    EXPECT_EQ(out, std::vector<SListPoint>{ListSeg(100001, 1e5, 2e10, -130, 20)});
}

// What the format holds reads for an instrument as without one: the lines
// as written, decimal commas, a sign, blanks and tabs anywhere, and LF, CR
// LF, a lone CR or CR CR LF ending the lines.
TEST(ListFile, SrfFormsTheFormatHoldsReadForAnInstrument) {
    const SListValueRange instrument{1e5, 2e10, -130, 20};
    const std::vector<SListPoint> two = {ListSeg(1, 1e9, 1e9, -5, -5), ListSeg(501, 1e7, 2e10, 0, -10, 0, 0)};
    struct Case {
        const char* name;
        std::string text;
        std::vector<SListPoint> expected;
    };
    const Case cases[] = {
        {"as written", WriteSrfText(two), two},
        {"LF", "1000000000\t-5\t1\t\n10000000\t20000000000\t0\t-10\t501\t0\t0\n", two},
        {"lone CR", "1000000000\t-5\t1\t\r10000000\t20000000000\t0\t-10\t501\t0\t0\r", two},
        {"CR CR LF", "1000000000\t-5\t1\t\r\r\n10000000\t20000000000\t0\t-10\t501\t0\t0\r\r\n", two},
        {"no line end at the last line", "1000000000\t-5\t1\r\n10000000 2e10 0 -10 501 0 0", two},
        {"decimal commas and signs", "1,5e9\t-10,5\t+1\t\r\n", {ListSeg(1, 1.5e9, 1.5e9, -10.5, -10.5)}},
        {"blanks around", "  1e9 \t -5\t\v1\f\t \r\n", {ListSeg(1, 1e9, 1e9, -5, -5)}},
        {"a byte-order mark first", "\xEF\xBB\xBF" + WriteSrfText(two), two},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const SListValueRange* range : {&instrument, static_cast<const SListValueRange*>(nullptr)}) {
            std::vector<SListPoint> out;
            SListCsvError error;
            EXPECT_TRUE(ReadSrfText(c.text, out, kMaxListSegments, &error, range));
            EXPECT_EQ(error.Kind, SListCsvError::EKind::None);
            EXPECT_EQ(out, c.expected);
        }
    }
}

struct CsvCase {
    const char* text;
    bool ok;
    std::vector<SListPoint> expected;
};

TEST(ListFile, CsvReaderCases) {
    const CsvCase cases[] = {
        {"1000000000,5\r\n", true, {ListSeg(1, 1e9, 1e9, 5, 5)}},
        {"1000000000;5\r\n", true, {ListSeg(1, 1e9, 1e9, 5, 5)}},
        {"\"1000000000\" \"5\"\n", true, {ListSeg(1, 1e9, 1e9, 5, 5)}},
        {"1000000000;5,5\n", true, {ListSeg(1, 1e9, 1e9, 5.5, 5.5)}},
        {"1000000000;5;3\n", true, {ListSeg(3, 1e9, 1e9, 5, 5)}},
        {"1000000000\n", true, {ListSeg(0, 1e9, 1e9, 1, 1)}},
        {"1,2\n3,4\n", true, {ListSeg(1, 1, 1, 2, 2), ListSeg(1, 3, 3, 4, 4)}},
        {"1,2\n3;4\n", false, {}},
        {"1;2\n3,4\n", false, {}},
        {"1;2\n3;4;5\n", false, {}},
        {"\n1;2\n3;4\n", false, {}},
        {"Frequency;Power\n1;2\n", false, {}},
        {"", true, {}},
    };
    for (const CsvCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<SListPoint> out = {ListSeg(9, 9, 9, 9, 9)};
        EXPECT_EQ(ReadCsvText(c.text, out), c.ok);
        // A failed read leaves what was there; a good one appends.
        ASSERT_EQ(out.size(), c.expected.size() + 1);
        EXPECT_EQ(out[0], ListSeg(9, 9, 9, 9, 9));
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(out[i + 1], c.expected[i]);
    }
}

// Forms other writers use read as one-point segments: trailing separators,
// quotes, decimal commas, blanks, CR CR LF line ends, a point count, up to
// fourteen numbers, and values at the ends of the range.
TEST(ListFile, CsvFormsOfOtherWritersStillRead) {
    const CsvCase cases[] = {
        {"1000000000;-5;\r\n2000000000;-6;;\r\n",
         true,
         {ListSeg(1, 1e9, 1e9, -5, -5), ListSeg(1, 2e9, 2e9, -6, -6)}},
        {"\"1000000000\";\"-5\"\r\n", true, {ListSeg(1, 1e9, 1e9, -5, -5)}},
        {"\"1000000000\",\"-5,5\"\r\n", true, {ListSeg(1, 1e9, 1e9, -5.5, -5.5)}},
        {" 1000000000 ; -5 \r\n", true, {ListSeg(1, 1e9, 1e9, -5, -5)}},
        {"1000000000, -5\r\n2000000000 ,-6,5\r\n",
         true,
         {ListSeg(1, 1e9, 1e9, -5, -5), ListSeg(1, 2e9, 2e9, -6.5, -6.5)}},
        {"1000000000\t-5\n", true, {ListSeg(1, 1e9, 1e9, -5, -5)}},
        {"1000000000;-5\r\r\n2000000000;-6\r\r\n",
         true,
         {ListSeg(1, 1e9, 1e9, -5, -5), ListSeg(1, 2e9, 2e9, -6, -6)}},
        {"1.5E9;+5\n", true, {ListSeg(1, 1.5e9, 1.5e9, 5, 5)}},
        {"1e9;-5;7.9\n", true, {ListSeg(7, 1e9, 1e9, -5, -5)}},
        {"1;2;3;4;5;6;7;8;9;10;11;12;13;14\n", true, {ListSeg(3, 1, 1, 2, 2)}},
        {"0;-130\n110000000000;35\n",
         true,
         {ListSeg(1, 0, 0, -130, -130), ListSeg(1, 1.1e11, 1.1e11, 35, 35)}},
        {"1000000000;-5\n\n2000000000;-6\n",
         true,
         {ListSeg(1, 1e9, 1e9, -5, -5), ListSeg(1, 2e9, 2e9, -6, -6)}},
        {"\r\n", true, {}},
        {"\xEF\xBB\xBF"
         "1000000000;-5\r\n2000000000;-6\r\n",
         true,
         {ListSeg(1, 1e9, 1e9, -5, -5), ListSeg(1, 2e9, 2e9, -6, -6)}},
        {"\xEF\xBB\xBF", true, {}},
        {"1000000000;-5\r2000000000;-6\r3000000000;-7\r",
         true,
         {ListSeg(1, 1e9, 1e9, -5, -5), ListSeg(1, 2e9, 2e9, -6, -6), ListSeg(1, 3e9, 3e9, -7, -7)}},
        {"1000000000;-5\r2000000000;-6\r\n",
         true,
         {ListSeg(1, 1e9, 1e9, -5, -5), ListSeg(1, 2e9, 2e9, -6, -6)}},
        {"1000000000;-5\r\r2000000000;-6",
         true,
         {ListSeg(1, 1e9, 1e9, -5, -5), ListSeg(1, 2e9, 2e9, -6, -6)}},
        {"1e9;-5;0\n2e9;-5;-0.5\n3e9;-5;100001\n",
         true,
         {ListSeg(0, 1e9, 1e9, -5, -5), ListSeg(0, 2e9, 2e9, -5, -5), ListSeg(100001, 3e9, 3e9, -5, -5)}},
        // A quoted field holding line breaks, as a spreadsheet writes a cell
        // of more than one line; a stray quote no other closes ends nothing.
        {"\"1000000000\r\n\";\"-5\"\r\n2000000000;-6\r\n",
         true,
         {ListSeg(1, 1e9, 1e9, -5, -5), ListSeg(1, 2e9, 2e9, -6, -6)}},
        {"1000000000;\"-5\n\n\"\n2000000000;\"-6\"\n",
         true,
         {ListSeg(1, 1e9, 1e9, -5, -5), ListSeg(1, 2e9, 2e9, -6, -6)}},
        {"\"1000000000\r\n-5\"\r\n\"2000000000\r\n-6\"\r\n",
         true,
         {ListSeg(1, 1e9, 1e9, -5, -5), ListSeg(1, 2e9, 2e9, -6, -6)}},
        {"1000000000;-5\"\r\n2000000000;-6\r\n",
         true,
         {ListSeg(1, 1e9, 1e9, -5, -5), ListSeg(1, 2e9, 2e9, -6, -6)}},
    };
    for (const CsvCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<SListPoint> out;
        SListCsvError error;
        EXPECT_TRUE(ReadCsvText(c.text, out, kMaxListSegments, &error));
        EXPECT_EQ(error.Kind, SListCsvError::EKind::None);
        EXPECT_EQ(out, c.expected);
    }
}

// A CSV file with a line the format does not hold is refused whole, with
// the kind of fault, its line (empty lines counted) and the field that is no
// number; the segments stay as they were. The range is the one the caller
// gives (the family's by default).
TEST(ListFile, CsvJunkIsRefusedNamingItsLine) {
    using EKind = SListCsvError::EKind;
    struct Case {
        const char* name;
        std::string text;
        EKind kind;
        std::size_t line;
        std::string field = "";
    };
    const Case cases[] = {
        {"separators only", std::string(5000, ';'), EKind::LineTooLong, 1},
        {"a short line of separators", ";;;;\r\n;;;;\r\n", EKind::NoNumber, 1},
        {"blanks only", "   \r\n", EKind::NoNumber, 1},
        {"quotes only", "\"\";\"\"\r\n", EKind::NoNumber, 1},
        {"one over the line cap", "1000000000;-5" + std::string(kMaxCsvLineBytes - 13, ' ') + ";\r\n",
         EKind::LineTooLong, 1},
        {"fifteen numbers", p9ktest::Repeated("1000000000;", 15) + "\r\n", EKind::TooManyNumbers, 1},
        {"a number too large", "1e999;-10\r\n", EKind::NumberTooLarge, 1, "1e999"},
        {"a number too small", "1e9;-1e-999\r\n", EKind::NumberTooLarge, 1, "-1e-999"},
        {"nan", "1e9;-5\r\nnan;nan\r\n", EKind::NotANumber, 2, "nan"},
        {"inf", "inf;-5\r\n", EKind::NotANumber, 1, "inf"},
        {"junk after the numbers", "1e9;-5;junk;;\r\n", EKind::NotANumber, 1, "junk"},
        {"a number with a unit", "1e9;-5\r\n2e9;-5dBm\r\n", EKind::NotANumber, 2, "-5dBm"},
        {"junk in a comma-separated line", "1000000000,12abc\r\n", EKind::NotANumber, 1, "12abc"},
        {"hexadecimal", "0x10;-5\r\n", EKind::NotANumber, 1, "0x10"},
        {"a sign alone", "1e9;+\r\n", EKind::NotANumber, 1, "+"},
        {"glued numbers", "1e9 -5\r\n2e9-6\r\n3e9+7\r\n", EKind::NotANumber, 2, "2e9-6"},
        {"glued after a plus", "1e9;-5\r\n3e9+7;-5\r\n", EKind::NotANumber, 2, "3e9+7"},
        {"glued in a comma-separated line", "1e9,-5-6\r\n", EKind::NotANumber, 1, "-5-6"},
        {"glued in quotes", "\"1e9\";\"-5-6\"\r\n", EKind::NotANumber, 1, "-5-6"},
        {"dots between thousands", "1.000.000.000;-5\r\n", EKind::NotANumber, 1, "1.000.000.000"},
        {"a decimal comma and a dot", "1e9;-5,5.5\r\n", EKind::NotANumber, 1, "-5,5.5"},
        {"lone CRs count lines", "1e9;-5\r\r2e9;x\r", EKind::NotANumber, 3, "x"},
        {"a count differing after a lone CR", "1e9;-5\r2e9;-6;1\r", EKind::CountDiffers, 2},
        {"a NUL byte", std::string("1e9;-5\0\r\n", 9), EKind::NotANumber, 1, std::string("-5\0", 3)},
        {"a header", "Frequency;Power\r\n1e9;-5\r\n", EKind::NotANumber, 1, "Frequency"},
        {"a power of 10^9 dBm", "1000000000;1000000000\r\n", EKind::PowerOutOfRange, 1},
        {"a power below the range", "1e9;-5\r\n1e9;-130.5\r\n", EKind::PowerOutOfRange, 2},
        {"a power above the range", "1e9;35.01\r\n", EKind::PowerOutOfRange, 1},
        {"a negative frequency", "-1;-5\r\n", EKind::FrequencyOutOfRange, 1},
        {"a frequency above the range", "1.1e11;0\r\n1.100000001e11;0\r\n", EKind::FrequencyOutOfRange, 2},
        {"a lone frequency of 10^300 Hz", "1e300\r\n", EKind::FrequencyOutOfRange, 1},
        {"mixed separators", "1e9;-5\r\n2e9,-5\r\n", EKind::MixedSeparators, 2},
        {"differing counts", "1e9;-5\r\n\r\n2e9;-5;3\r\n", EKind::CountDiffers, 3},
        {"an empty first line", "\r\n1e9,-5\r\n", EKind::LeadingEmptyLine, 2},
        {"an empty first line before \";\"", "\r\n1e9;-5\r\n", EKind::LeadingEmptyLine, 2},
        {"a negative point count", "1e9;-5;-2147483648\r\n2e9;-5;-2147483648\r\n", EKind::PointsOutOfRange,
         1},
        {"a count of -1 after +1", "1e9;-5;1\r\n2e9;-6;-1\r\n", EKind::PointsOutOfRange, 2},
        {"a count of -1e300", "1e9;-5;-1e300\r\n", EKind::PointsOutOfRange, 1},
        {"a count over a list", "1e9;-5;100002\r\n", EKind::PointsOutOfRange, 1},
        {"CRs only", std::string(100000, '\r'), EKind::LineTooLong, 1},
        {"CRs after a line", "1e9;-5" + std::string(kMaxCsvLineBytes, '\r') + "\n", EKind::LineTooLong, 1},
        {"a line break in quotes counts a line", "1e9;-5\r\n\"2e9\r\n\";x\r\n", EKind::NotANumber, 2, "x"},
        {"lines after a line break in quotes", "\"1e9\r\n\";-5\r\n2e9;x\r\n", EKind::NotANumber, 3, "x"},
        {"a header cell of two lines", "\"Frequency\r\nHz\";\"Power\"\r\n1e9;-5\r\n", EKind::NotANumber, 1,
         "Frequency"},
        {"a quoted field over the line cap", "1e9;\"-5" + std::string(kMaxCsvLineBytes, '\n') + "\"\r\n",
         EKind::LineTooLong, 1},
        {"a byte-order mark only at the start",
         "1e9;-5\r\n\xEF\xBB\xBF"
         "2e9;-6\r\n",
         EKind::NotANumber, 2,
         "\xEF\xBB\xBF"
         "2e9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SListPoint> out = {ListSeg(9, 9, 9, 9, 9)};
        SListCsvError error;
        EXPECT_FALSE(ReadCsvText(c.text, out, kMaxListSegments, &error));
        EXPECT_EQ(error.Kind, c.kind);
        EXPECT_EQ(error.Line, c.line);
        if (c.kind == EKind::NotANumber || c.kind == EKind::NumberTooLarge) {
            EXPECT_EQ(error.Field, c.field);
        }
        EXPECT_EQ(out, std::vector<SListPoint>{ListSeg(9, 9, 9, 9, 9)});
    }

    // The caller's range is the one checked, narrower or wider.
    SListValueRange instrument{1e5, 2e10, -130, 20};
    std::vector<SListPoint> none;
    SListCsvError error;
    EXPECT_FALSE(ReadCsvText("0;-130\r\n", none, kMaxListSegments, &error, instrument));
    EXPECT_EQ(error.Kind, EKind::FrequencyOutOfRange);
    EXPECT_EQ(error.Min, 1e5);
    EXPECT_EQ(error.Max, 2e10);
    EXPECT_TRUE(none.empty());
    SListValueRange wide;
    wide.MaxPower = 40;
    std::vector<SListPoint> out;
    EXPECT_TRUE(ReadCsvText("1e9;38\r\n", out, kMaxListSegments, nullptr, wide));
    EXPECT_EQ(out, std::vector<SListPoint>{ListSeg(1, 1e9, 1e9, 38, 38)});
}

// Neither reader builds a list longer than a table holds (100,001 segments,
// or the room the caller gives): one line more is refused, the segments
// left as they were; empty lines count for nothing.
TEST(ListFile, ReadersStopAtTheTableCap) {
    const auto lines = p9ktest::Repeated;
    struct Case {
        const char* name;
        std::string text;
        size_t room;
        bool ok;
    };
    const Case cases[] = {
        {"at the cap", lines("1;2\r\n", 100001), kMaxListSegments, true},
        {"one over the cap", lines("1;2\r\n", 100002), kMaxListSegments, false},
        {"at the room left", "1;2\r\n\r\n3;4\r\n", 2, true},
        {"one over the room left", "1;2\r\n3;4\r\n5;6\r\n", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool csv : {true, false}) {
            std::vector<SListPoint> out = {ListSeg(9, 9, 9, 9, 9)};
            SListCsvError error;
            const bool ok =
                csv ? ReadCsvText(c.text, out, c.room, &error) : ReadSrfText(c.text, out, c.room, &error);
            EXPECT_EQ(ok, c.ok);
            EXPECT_EQ(error.Kind, c.ok ? SListCsvError::EKind::None : SListCsvError::EKind::TooManySegments);
            const size_t read = size_t(std::count(c.text.begin(), c.text.end(), ';'));
            EXPECT_EQ(out.size(), c.ok ? read + 1 : 1u);
        }
    }
}

TEST(ListFile, CsvRoundTripAndCut) {
    const std::string text = WriteCsvText({ListSeg(3, 1e9, 2e9, 0, 0, 1, 0)}, 2501, nullptr);
    EXPECT_EQ(text, "1000000000;0\r\n1500000000;0\r\n2000000000;0\r\n");
    std::vector<SListPoint> back;
    ASSERT_TRUE(ReadCsvText(text, back));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1], ListSeg(1, 1.5e9, 1.5e9, 0, 0));

    const std::string big = WriteCsvText({ListSeg(5000, 1e9, 2e9, 0, 0)}, 2501, nullptr);
    std::vector<SListPoint> lines;
    ASSERT_TRUE(ReadCsvText(big, lines));
    ASSERT_EQ(lines.size(), 2501u);
    EXPECT_EQ(lines.front().StartFreq, 1e9);
    EXPECT_EQ(lines.back().StartFreq, 2e9);
}

std::string RunPython(const std::string& script) {
    std::string out;
    EXPECT_EQ(p9ktest::RunCommand("/usr/bin/python3 -c " + p9ktest::ShellQuote(script), &out), 0) << script;
    return out;
}

// Python's csv module reads our CSV as the same points, and "%.13g" of each
// value it parses gives back the text we wrote.
TEST(ListFilePeer, PythonReadsOurCsv) {
    p9ktest::TempFolder dir;
    const std::vector<SListPoint> table = {ListSeg(4, 1e6, 1e10, -10.5, 3.25, 0),
                                           ListSeg(1, 1234567.891234, 0, 0.0015, 0)};
    const std::string text = WriteCsvText(table, 2501, nullptr);
    ASSERT_TRUE(p9ktest::WriteFile(dir.File("a.csv"), text));
    const std::string out = RunPython("import csv\n"
                                      "rows=list(csv.reader(open('" +
                                      dir.File("a.csv") +
                                      "',newline=''),delimiter=';'))\n"
                                      "for r in rows:\n"
                                      "  assert len(r)==2, r\n"
                                      "  print(';'.join('%.13g' % float(x) for x in r))\n");
    std::string expected;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        expected += line + "\n";
    }
    EXPECT_EQ(out, expected);
}

// Miller, a CSV tool of its own, reads our CSV (";" between the fields, CR
// LF line ends) as the same rows of two numbers each.
TEST(ListFilePeer, MillerReadsOurCsv) {
    p9ktest::TempFolder dir;
    const std::string text = WriteCsvText(
        {ListSeg(4, 1e6, 1e10, -10.5, 3.25, 0), ListSeg(1, 1234567.891234, 0, 0.0015, 0)}, 2501, nullptr);
    ASSERT_TRUE(p9ktest::WriteFile(dir.File("a.csv"), text));
    const std::string read = "mlr --icsv --ifs ';' --implicit-csv-header ";
    std::string rows, types;
    ASSERT_EQ(p9ktest::RunCommand(read + "--headerless-csv-output --ocsv --ofs ';' cat " +
                                      p9ktest::ShellQuote(dir.File("a.csv")),
                                  &rows),
              0);
    ASSERT_EQ(p9ktest::RunCommand(read + "--ocsv put -q 'print typeof($1) . \" \" . typeof($2) . \" \" . " +
                                      "length($*)' " + p9ktest::ShellQuote(dir.File("a.csv")),
                                  &types),
              0);
    std::string expected;
    for (char c : text)
        if (c != '\r')
            expected += c;
    EXPECT_EQ(rows, expected);
    std::istringstream lines(types);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_TRUE(line == "int float 2" || line == "float float 2" || line == "int int 2" ||
                    line == "float int 2")
            << line;
    EXPECT_EQ(count, 5);
}

// The field a refusal quotes shows every character the eye would miss or
// that would rearrange the message as an escape: invisible and format
// characters, direction overrides and isolates, C1 controls, line and
// paragraph separators, spaces that look like the ASCII one, the braille
// blank, variation selectors and tags, noncharacters (which the box's
// layout takes for breaks), unassigned and private-use characters, the
// object replacement character, and combining marks with no base to sit
// on. A backslash in the file is doubled, so a written "\uFEFF" is not
// taken for a real mark, and a "…" or U+FFFD in the file is an escape, so
// neither is taken for the box's own cut or invalid-byte mark. Visible
// text, signs and a mark on its letter show as they are; an invalid byte,
// one that ends the field in the middle of a character too, as U+FFFD; C0
// controls as "?".
TEST(ListFile, ARefusedFieldShowsWhatTheEyeWouldMiss) {
    using EKind = SListCsvError::EKind;
    struct Case {
        std::string field;
        std::string shown;
        EKind kind = EKind::NotANumber;
    };
    const Case cases[] = {
        {"\u200B1000000000", R"(\u200B1000000000)"},
        {"-5\u200E", R"(-5\u200E)"},
        {"\u2060-5\u200C\u200D\u00AD", R"(\u2060-5\u200C\u200D\u00AD)"},
        {"\xEF\xBB\xBF"
         "1000000000",
         R"(\uFEFF1000000000)"},
        {"1000\xEF\xBB\xBF", R"(1000\uFEFF)"},
        {"\u202E-5x", R"(\u202E-5x)"},
        {"\u202A\u202B\u202C\u202D", R"(\u202A\u202B\u202C\u202D)"},
        {"\u2066\u2067\u2068\u2069-5", R"(\u2066\u2067\u2068\u2069-5)"},
        {"-5\u0085x\u2028y\u2029", R"(-5\u0085x\u2028y\u2029)"},
        {"1\u00A0000\u2009000\u3000", R"(1\u00A0000\u2009000\u3000)"},
        {"5\uFE0F\u3164", R"(5\uFE0F\u3164)"},
        {"5\U000E0041", R"(5\U000E0041)"},
        {"-5\uFDD0x\uFDD1", R"(-5\uFDD0x\uFDD1)"},
        {"5\uFDEF\uFFFE\uFFFF", R"(5\uFDEF\uFFFE\uFFFF)"},
        {"5\U0001FFFE\U0010FFFF", R"(5\U0001FFFE\U0010FFFF)"},
        {"\uFFFC1000000000\u0378", R"(\uFFFC1000000000\u0378)"},
        {"5\uE000\U000F0000", R"(5\uE000\U000F0000)"},
        {"1000\u2800000", R"(1000\u2800000)"},
        {"Frequency\u0427\u0430\u0441\u0442\u043E\u0442\u0430\u00B0\u00B5\u2212",
         "Frequency\u0427\u0430\u0441\u0442\u043E\u0442\u0430\u00B0\u00B5\u2212"},
        {"\u03015", R"(\u03015)"},
        {"\u200B\u0301", R"(\u200B\u0301)"},
        // Thirty accents on one digit: the first sits on it, the rest are
        // shown; the cut at 40 bytes leaves nineteen.
        {"-5" + p9ktest::Repeated("\u0301", 30), "-5\u0301" + p9ktest::Repeated(R"(\u0301)", 18) + "…"},
        {R"(\uFEFF1000000000)", R"(\\uFEFF1000000000)"},
        {R"(C:\list)", R"(C:\\list)"},
        {"-5\x01\x7f", "-5??"},
        {"\u0438\u0306\u2212"
         "5\xFF",
         "\u0438\u0306\u2212"
         "5\uFFFD"},
        {"5\xE2", "5\uFFFD"},
        {"5\u2026", R"(5\u2026)"},
        {"\uFFFD5\xFF", "\\uFFFD5\uFFFD"},
        {"5\xE2\uFFFD\xFF\uFFFD\xEF\xBB\xBF", "5\uFFFD\\uFFFD\uFFFD\\uFFFD\\uFEFF"},
        // Cut after a "…" the file holds: its escape, then the box's mark.
        {p9ktest::Repeated("x", 37) + "\u2026y", p9ktest::Repeated("x", 37) + R"(\u2026)" + "…"},
        {"1e999\u200B", R"(1e999\u200B)", EKind::NumberTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        SListCsvError error;
        error.Kind = c.kind;
        error.Line = 1;
        error.Field = c.field;
        const std::string expected = c.kind == EKind::NotANumber ? "Строка 1: \"" + c.shown + "\" не число."
                                                                 : "Строка 1: число \"" + c.shown +
                                                                       "\" слишком велико или слишком мало.";
        EXPECT_EQ(ListCsvErrorText(error).toStdString(), expected);
    }
}

TEST(ListFilePeer, PythonSplitsOurSrf) {
    p9ktest::TempFolder dir;
    ASSERT_TRUE(p9ktest::WriteFile(
        dir.File("a.srf"), WriteSrfText({ListSeg(501, 1e7, 2e10, 0, -10), ListSeg(1, 1e7, 1e7, -10, -10)})));
    const std::string out =
        RunPython("import csv\n"
                  "for r in csv.reader(open('" +
                  dir.File("a.srf") + "',newline=''),delimiter='\\t'): print(len(r), repr(r[-1]))\n");
    EXPECT_EQ(out, "7 '1'\n4 ''\n");
}

// Python's universal newlines (LF, CR LF and a lone CR each end a line)
// split an SRF file into the lines we read: a segment for each line that
// is not empty, at the frequency Python reads first on it, and a field that
// is no number refused on the line Python numbers.
TEST(ListFilePeer, PythonSplitsSrfLinesAsWeRead) {
    const std::string texts[] = {
        "1e9\t-5\t1\r2e9\t-6\t2\r3e9\tjunk\r",
        "1e9\t-5\t1\n\r\n2e9\t-5\t1\r\r\n3e9\t-5\t1\r\r4e9\tjunk\n",
        "\r\r\n\n1e9\t-5\t1\r\n2e9 junk 1",
    };
    const SListValueRange instrument{1e5, 2e10, -130, 20};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        p9ktest::TempFolder dir;
        ASSERT_TRUE(p9ktest::WriteFile(dir.File("a.srf"), text));
        const std::string python =
            RunPython("lines=open('" + dir.File("a.srf") +
                      "',newline=None).read().split('\\n')\n"
                      "print(' '.join('%.13g' % float(l.split()[0]) for l in lines if l))\n"
                      "print([i+1 for i,l in enumerate(lines) if 'junk' in l][0])\n");
        std::vector<SListPoint> out;
        ASSERT_TRUE(ReadSrfText(text, out));
        std::string ours;
        for (const SListPoint& s : out)
            ours += (ours.empty() ? "" : " ") + FormatListNumber(s.StartFreq);
        std::vector<SListPoint> none;
        SListCsvError error;
        EXPECT_FALSE(ReadSrfText(text, none, kMaxListSegments, &error, &instrument));
        EXPECT_EQ(error.Field, "junk");
        EXPECT_EQ(python, ours + "\n" + std::to_string(error.Line) + "\n");
    }
}

// Python's csv module (newline='', as its documentation asks) splits a CSV
// file with lone CR line ends into the rows we read: the same points, and a
// field that is no number refused on the row Python numbers.
TEST(ListFilePeer, PythonSplitsCsvLinesAsWeRead) {
    const std::string texts[] = {
        "1e9;-5\r2e9;-6\r3e9;junk\r",
        "1e9;-5\r\r2e9;-6\r\n3e9;-7\r4e9;junk\n",
        "1e9,-5\r\n2e9,-6\r3e9,-7\n\r4e9,junk",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        p9ktest::TempFolder dir;
        ASSERT_TRUE(p9ktest::WriteFile(dir.File("a.csv"), text));
        const std::string python =
            RunPython("import csv\n"
                      "rows=list(csv.reader(open('" +
                      dir.File("a.csv") + "',newline=''),delimiter=';' if ';' in open('" + dir.File("a.csv") +
                      "').read() else ','))\n"
                      "print(' '.join('%.13g' % float(r[0]) for r in rows if r))\n"
                      "print([i+1 for i,r in enumerate(rows) if 'junk' in r][0])\n");
        std::string numbers = text;
        numbers.replace(numbers.find("junk"), 4, "-1");
        std::vector<SListPoint> out;
        ASSERT_TRUE(ReadCsvText(numbers, out));
        std::string ours;
        for (const SListPoint& s : out)
            ours += (ours.empty() ? "" : " ") + FormatListNumber(s.StartFreq);
        std::vector<SListPoint> none;
        SListCsvError error;
        EXPECT_FALSE(ReadCsvText(text, none, kMaxListSegments, &error));
        EXPECT_EQ(error.Field, "junk");
        EXPECT_EQ(python, ours + "\n" + std::to_string(error.Line) + "\n");
    }
}

// Python's csv module writes a field holding a line break in quotes: the
// file reads as the rows Python reads back, each break a blank, and a field
// that is no number is refused on the line Python's reader was on when the
// row began.
TEST(ListFilePeer, PythonQuotedLineBreaksReadAsItsRows) {
    p9ktest::TempFolder dir;
    const std::string file = dir.File("q.csv");
    const std::string python =
        RunPython("import csv\n"
                  "f=open('" +
                  file +
                  "','w',newline='')\n"
                  "w=csv.writer(f,delimiter=';',lineterminator='\\r\\n')\n"
                  "for r in [('1.5e9\\r\\n','-10.5'),('2e9','\\n0.25\\n'),('100000','-130')]: w.writerow(r)\n"
                  "f.close()\n"
                  "r=csv.reader(open('" +
                  file +
                  "',newline=''),delimiter=';')\n"
                  "print(' '.join('%.13g;%.13g' % (float(a),float(b)) for a,b in r))\n");
    const std::string text = p9ktest::ReadFile(file);
    ASSERT_NE(text.find("\"1.5e9\r\n\""), std::string::npos) << text;
    std::vector<SListPoint> out;
    ASSERT_TRUE(ReadCsvText(text, out));
    std::string ours;
    for (const SListPoint& s : out)
        ours +=
            (ours.empty() ? "" : " ") + FormatListNumber(s.StartFreq) + ";" + FormatListNumber(s.StartPow);
    EXPECT_EQ(python, ours + "\n");
    // A field that is no number, on the line its row starts on: Python's
    // reader counts the lines it has read when a row ends.
    const std::string junkFile = dir.File("j.csv");
    std::string junk = text;
    junk.replace(junk.find("-130"), 4, "junk");
    ASSERT_TRUE(p9ktest::WriteFile(junkFile, junk));
    const std::string started = RunPython("import csv\n"
                                          "r=csv.reader(open('" +
                                          junkFile +
                                          "',newline=''),delimiter=';')\n"
                                          "last=0\n"
                                          "for row in r:\n"
                                          "    if 'junk' in row: print(last+1)\n"
                                          "    last=r.line_num\n");
    std::vector<SListPoint> none;
    SListCsvError error;
    EXPECT_FALSE(ReadCsvText(junk, none, kMaxListSegments, &error));
    EXPECT_EQ(error.Field, "junk");
    EXPECT_EQ(started, std::to_string(error.Line) + "\n");
}

// Files written by Python's csv module in its usual dialects read as the
// same one-point segments.
TEST(ListFilePeer, PythonWrittenCsvReads) {
    struct Dialect {
        const char* args;
        bool commaDecimals;
    };
    const Dialect dialects[] = {{"delimiter=';'", false},
                                {"delimiter=';',quoting=csv.QUOTE_ALL", false},
                                {"delimiter=',',quoting=csv.QUOTE_ALL", false},
                                {"delimiter=';'", true},
                                {"delimiter=',',quoting=csv.QUOTE_ALL", true}};
    for (const Dialect& d : dialects) {
        SCOPED_TRACE(d.args);
        p9ktest::TempFolder dir;
        const std::string conv = d.commaDecimals ? "str(x).replace('.',',')" : "str(x)";
        RunPython("import csv\n"
                  "w=csv.writer(open('" +
                  dir.File("p.csv") + "','w',newline=''),lineterminator='\\r\\n'," + d.args +
                  ")\n"
                  "for r in [(1.5e9,-10.5),(2e9,0.25),(100000,-130)]: w.writerow([" +
                  conv + " for x in r])\n");
        std::vector<SListPoint> out;
        ASSERT_TRUE(ReadCsvText(p9ktest::ReadFile(dir.File("p.csv")), out));
        ASSERT_EQ(out.size(), 3u);
        EXPECT_EQ(out[0], ListSeg(1, 1.5e9, 1.5e9, -10.5, -10.5));
        EXPECT_EQ(out[1], ListSeg(1, 2e9, 2e9, 0.25, 0.25));
        EXPECT_EQ(out[2], ListSeg(1, 1e5, 1e5, -130, -130));
    }
}

} // namespace list_file_test
} // namespace
