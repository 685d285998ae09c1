/*
 * Checks the text helpers for placeholders, replacement, separated fields and upper case by
 * comparing results with fixed expectations, mostly at the edges: empty text, missing fields and
 * indexes out of range. The tests share no state and can run in any order.
 */
#include "connect/StringFunctions.h"

#include <gtest/gtest.h>

namespace {

// One row of the format table: a0 fills %0 and a1 fills %1; null stands for an argument the format
// does not use.
struct FormatCase {
    const wchar_t* format;
    const wchar_t* a0;
    const wchar_t* a1;
    const wchar_t* expected;
};

} // namespace

TEST(StringFunctions, FormatStringFillsPlaceholdersInOrder) {
    const FormatCase cases[] = {
        {L"%1 %0", L"a0", L"a1", L"a1 a0"},
        {L"%0%0", L"b", nullptr, L"bb"},
        // Text inserted for %0 is searched again for %1.
        {L"<%0>", L"x%1", L"y", L"<xy>"},
        // "%10" is the placeholder %1 followed by a plain 0.
        {L"%10", L"a", L"b", L"b0"},
        {L"%5 %0", L"z", nullptr, L"%5 z"},
        {L"%%0", L"q", nullptr, L"%q"},
        {L"no placeholders", nullptr, nullptr, L"no placeholders"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(FormatString(c.format, c.a0, c.a1), c.expected) << c.format;
    // The arguments after the first two fill %2, %3 and %4, and the format decides the order: "2",
    // "3", "4" come out as "432".
    EXPECT_EQ(FormatString(L"%4%3%2", nullptr, nullptr, L"2", L"3", L"4"), L"432");
}

TEST(StringFunctions, ReplaceAllGoesOnBehindTheReplacement) {
    EXPECT_EQ(ReplaceAll(L"%0%0", L"%0", L"x"), L"xx");
    EXPECT_EQ(ReplaceAll(L"one\ntwo\n", L"\n", L"\r\n"), L"one\r\ntwo\r\n");
    EXPECT_EQ(ReplaceAll(L"\r\n\r\n", L"\r\n", L"\n"), L"\n\n");
    EXPECT_EQ(ReplaceAll(L"unchanged", L"zz", L"y"), L"unchanged");
    // Each inserted "aa" is skipped, so three letters become six; searching the inserted text
    // again would never end.
    EXPECT_EQ(ReplaceAll(L"aaa", L"a", L"aa"), L"aaaaaa");
    // An empty search text matches nothing and leaves the text as it is.
    EXPECT_EQ(ReplaceAll(L"abc", L"", L"x"), L"abc");
}

TEST(StringFunctions, GetStringFieldNarrowAndWide) {
    struct Case {
        const char* text;
        char sep;
        int index;
        const char* expected;
    };
    // Indexes start at 0, and one outside the text gives an empty field, just as two adjacent
    // separators do. The separator '\0' splits nothing: field 0 is the whole text.
    const Case cases[] = {
        {"a:b:c", ':', 0, "a"},
        {"a:b:c", ':', 1, "b"},
        {"a:b:c", ':', 2, "c"},
        {"a:b:c", ':', 3, ""},
        {"a:b:c", ':', -1, ""},
        {"a::b", ':', 1, ""},
        {":a", ':', 0, ""},
        {"a:", ':', 1, ""},
        {"a:b", '\0', 0, "a:b"},
        {"a:b", '\0', 1, ""},
        {"", ':', 0, ""},
        // A socket resource split at single colons: host is field 2, port field 4.
        {"TCPIP0::192.168.0.5::5025::SOCKET", ':', 2, "192.168.0.5"},
        {"TCPIP0::192.168.0.5::5025::SOCKET", ':', 4, "5025"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetStringField(c.text, c.sep, c.index), c.expected) << c.text << " " << c.index;
    EXPECT_EQ(GetStringField(L"частота;мощность;фаза", L';', 1), L"мощность");
    EXPECT_EQ(GetStringField(L"частота;мощность", L';', 2), L"");
    EXPECT_EQ(GetStringField(L"частота;мощность", L';', -3), L"");
    EXPECT_EQ(GetStringField(L";x", L';', 0), L"");
}

TEST(StringFunctions, GetStringFieldCountCountsSeparatorsPlusOne) {
    EXPECT_EQ(GetStringFieldCount(L"a;b;c", L';'), 3);
    // A separator at the end opens one more, empty field, and empty text still counts as one
    // field.
    EXPECT_EQ(GetStringFieldCount(L"a;", L';'), 2);
    EXPECT_EQ(GetStringFieldCount(L"", L';'), 1);
}

TEST(StringFunctions, UpperCaseWStringLatinAndCyrillic) {
    EXPECT_EQ(UpperCaseWString(L"abc xyz"), L"ABC XYZ");
    // Ё lies outside the contiguous А to Я range of Unicode, so it gets a case of its own.
    EXPECT_EQ(UpperCaseWString(L"ру ёж Щука"), L"РУ ЁЖ ЩУКА");
    EXPECT_EQ(UpperCaseWString(L"5025 - №"), L"5025 - №");
}
