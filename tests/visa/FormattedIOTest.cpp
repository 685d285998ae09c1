// The formatted-write and formatted-read engines of the base session.
#include "FakeSession.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using visatest::FakeSession;

// Each row holds its own captureless lambda, because a variadic Printf needs real arguments of
// differing types at the call site and a table cannot store those. The lambdas convert to plain
// function pointers that take the session. A row pins both the status and the text sent, so the
// rejected formats also prove that nothing was written: "%.2@3d" fails because the modifier comes
// after the precision, and its text stays empty.
TEST(FormattedWrite, Conversions) {
    struct Row {
        const char* name;
        ViStatus (*print)(FakeSession&);
        ViStatus status;
        const char* text;
    } rows[] = {
        {"float without l", [](FakeSession& s) { return s.Printf("VOLT %.3f\n", 1.25f); }, VI_SUCCESS,
         "VOLT 1.250\n"},
        {"double with l", [](FakeSession& s) { return s.Printf("VOLT %.3lf\n", 2.5); }, VI_SUCCESS,
         "VOLT 2.500\n"},
        {"hex integer", [](FakeSession& s) { return s.Printf("%@Hd", 255); }, VI_SUCCESS, "FF"},
        {"integer array",
         [](FakeSession& s) {
             // An array size such as ",3" takes one pointer from the argument list, not three
             // values. The elements are printed with no separator between them, so 1, 2, 3 comes
             // out as "123".
             static const ViInt32 v[] = {1, 2, 3};
             return s.Printf("%,3d", v);
         },
         VI_SUCCESS, "123"},
        {"NR2 integer", [](FakeSession& s) { return s.Printf("%@2d", 5); }, VI_SUCCESS, "5.000000"},
        {"NR3 integer", [](FakeSession& s) { return s.Printf("%@3d", 150); }, VI_SUCCESS, "1.500000e+02"},
        {"hex float", [](FakeSession& s) { return s.Printf("%@Hf", 1.0); }, VI_SUCCESS, "#H0X1P+0"},
        {"hex NR1 float", [](FakeSession& s) { return s.Printf("%@1@Hlf", 255.9); }, VI_SUCCESS, "#HFF"},
        {"NR1 float truncates", [](FakeSession& s) { return s.Printf("%@1f", -7.9); }, VI_SUCCESS, "-7"},
        {"modifier after precision", [](FakeSession& s) { return s.Printf("%.2@3d", 150); }, VI_ERROR_INV_FMT,
         ""},
        {"star width", [](FakeSession& s) { return s.Printf("[%*d]", 4, 7); }, VI_SUCCESS, "[   7]"},
        {"percent and text", [](FakeSession& s) { return s.Printf("A%%B%sC%c", "xy", 'z'); }, VI_SUCCESS,
         "A%BxyCz"},
        {"double array",
         [](FakeSession& s) {
             // The precision applies to each element and the literal ";" follows once after the
             // last, giving "0.5" + "1.5" + ";". On write the elements are doubles even without an
             // l, unlike a read, where "%,3f" fills an array of floats.
             static const double v[] = {0.5, 1.5};
             return s.Printf("%.1,2f;", v);
         },
         VI_SUCCESS, "0.51.5;"},
        {"zero precision", [](FakeSession& s) { return s.Printf("%.0f", 1.0); }, VI_ERROR_INV_FMT, ""},
        {"zero array size", [](FakeSession& s) { return s.Printf("%,0d", nullptr); }, VI_ERROR_INV_FMT, ""},
        {"unknown modifier", [](FakeSession& s) { return s.Printf("%@Zd", 1); }, VI_ERROR_INV_FMT, ""},
        {"stray character", [](FakeSession& s) { return s.Printf("%qd", 1); }, VI_ERROR_INV_FMT, ""},
        {"T on write", [](FakeSession& s) { return s.Printf("%T"); }, VI_ERROR_NSUP_FMT, ""},
        {"open end", [](FakeSession& s) { return s.Printf("%5"); }, VI_ERROR_NSUP_FMT, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new session for each row keeps Written() free of the output of earlier rows.
        FakeSession s;
        EXPECT_EQ(r.print(s), r.status);
        EXPECT_EQ(s.Written(), r.text);
    }
}

// A float passed through "..." is promoted to double. If the engine fetched it with the wrong type
// or size, 42 and "end" would be taken from the wrong place, so the later fields are what this
// test really checks.
TEST(FormattedWrite, ArgumentsAfterAFloatStayInStep) {
    FakeSession s;
    ASSERT_EQ(s.Printf("%f %d %s", 1.5f, 42, "end"), VI_SUCCESS);
    EXPECT_EQ(s.Written(), "1.500000 42 end");
}

TEST(FormattedWrite, LongOutputIsWrittenInPieces) {
    FakeSession s;
    const std::string big(150000, 'a');
    ASSERT_EQ(s.Printf("%s|%s", big.c_str(), "tail"), VI_SUCCESS);
    EXPECT_EQ(s.Written(), big + "|tail");
    // The text is 150000 + 5 bytes and two full pieces carry only 130000, so at least three writes
    // are needed.
    ASSERT_GE(s.writes.size(), 3u);
    for (const auto& w : s.writes)
        EXPECT_LE(w.size(), 65000u);
}

// One 70000-byte string already overflows a 65000-byte piece, so the failure occurs while the
// format is still being worked through. The single recorded write is the failed one, which shows
// that the remaining text is not attempted.
TEST(FormattedWrite, StopsAtTheFirstFailedWrite) {
    FakeSession s;
    s.writeStatus = VI_ERROR_CONN_LOST;
    const std::string big(70000, 'b');
    EXPECT_EQ(s.Printf("%s%s", big.c_str(), big.c_str()), VI_ERROR_CONN_LOST);
    EXPECT_EQ(s.writes.size(), 1u);
}

TEST(FormattedWrite, AFieldIsBoundedByTheOutputBuffer) {
    // A width, or a precision that adds digits, may ask for one output
    // buffer (65000 bytes) of text for a value, no more; a text's precision
    // only shortens it.
    const std::string longText(100000, 't');
    struct Row {
        const char* name;
        // The long text comes in as a parameter because a lambda that captured it could not
        // convert to a function pointer.
        ViStatus (*print)(FakeSession&, const std::string&);
        ViStatus status;
        // The total over all writes. The bound is on the width or digits asked for, not on the
        // resulting length: "%.65000f" of 0.5 yields "0." plus 65000 digits, 65002 bytes. A
        // rejected field also drops the literal text before it, so "A%2000000000dB" leaves 0
        // bytes. A negative star width counts by its magnitude.
        std::size_t written;
    } rows[] = {
        {"width at the bound", [](FakeSession& s, const std::string&) { return s.Printf("%65000d", 7); },
         VI_SUCCESS, 65000},
        {"width over it", [](FakeSession& s, const std::string&) { return s.Printf("%65001d", 7); },
         VI_ERROR_INV_FMT, 0},
        {"width of two thousand million",
         [](FakeSession& s, const std::string&) { return s.Printf("A%2000000000dB", 1); }, VI_ERROR_INV_FMT,
         0},
        {"digits past any integer",
         [](FakeSession& s, const std::string&) { return s.Printf("%99999999999d", 1); }, VI_ERROR_INV_FMT,
         0},
        {"star width", [](FakeSession& s, const std::string&) { return s.Printf("%*s", 2000000000, "x"); },
         VI_ERROR_INV_FMT, 0},
        {"negative star width", [](FakeSession& s, const std::string&) { return s.Printf("%*d", -70000, 1); },
         VI_ERROR_INV_FMT, 0},
        {"negative star width at the bound",
         [](FakeSession& s, const std::string&) { return s.Printf("%*d", -65000, 1); }, VI_SUCCESS, 65000},
        {"precision at the bound",
         [](FakeSession& s, const std::string&) { return s.Printf("%.65000f", 0.5); }, VI_SUCCESS, 65002},
        {"precision over it", [](FakeSession& s, const std::string&) { return s.Printf("%.65001lf", 0.5); },
         VI_ERROR_INV_FMT, 0},
        {"integer precision", [](FakeSession& s, const std::string&) { return s.Printf("%.1000000d", 1); },
         VI_ERROR_INV_FMT, 0},
        {"star precision", [](FakeSession& s, const std::string&) { return s.Printf("%.*e", 1000000, 1.0); },
         VI_ERROR_INV_FMT, 0},
        {"text precision longer than the buffer",
         [](FakeSession& s, const std::string& t) { return s.Printf("%.*s", 100000, t.c_str()); }, VI_SUCCESS,
         100000},
        {"array of fields at the bound",
         [](FakeSession& s, const std::string&) {
             // The bound holds for each element, not for the whole array: 3 fields of 65000 make
             // 195000 bytes, which is accepted.
             static const ViInt32 v[] = {1, 2, 3};
             return s.Printf("%65000,3d", v);
         },
         VI_SUCCESS, 195000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FakeSession s;
        EXPECT_EQ(r.print(s, longText), r.status);
        EXPECT_EQ(s.Written().size(), r.written);
        for (const auto& w : s.writes)
            EXPECT_LE(w.size(), 65000u);
    }
}

TEST(FormattedRead, Conversions) {
    FakeSession s;
    s.reply = "12\n";
    int v = 0;
    ASSERT_EQ(s.Scanf("%d", &v), VI_SUCCESS);
    EXPECT_EQ(v, 12);
    // The newline stays for the next scan.
    s.reply = "7\n";
    char text[16] = {};
    // "%T" reads up to and including a newline, so the one left over from "12\n" satisfies it
    // alone and "7\n" is not reached.
    ASSERT_EQ(s.Scanf("%T", text), VI_SUCCESS);
    EXPECT_STREQ(text, "\n");

    FakeSession t;
    t.reply = "abc\ndef";
    char line[16] = {};
    ASSERT_EQ(t.Scanf("%T", line), VI_SUCCESS);
    EXPECT_STREQ(line, "abc\n");
    char rest[16] = {};
    // No newline follows "def", so the text ends where the reply runs out, and that still counts
    // as success.
    ASSERT_EQ(t.Scanf("%T", rest), VI_SUCCESS);
    EXPECT_STREQ(rest, "def");
}

TEST(FormattedRead, Arrays) {
    FakeSession s;
    s.reply = "1 2 3\n";
    // The fourth element is a sentinel: it must still be -1 after three values are stored.
    ViInt32 v[4] = {0, 0, 0, -1};
    ASSERT_EQ(s.Scanf("%,3d", v), VI_SUCCESS);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[2], 3);
    EXPECT_EQ(v[3], -1);

    FakeSession c;
    c.reply = "1,2,3\n";
    // Array elements are separated by white space, so the comma after the first number is a format
    // error.
    EXPECT_EQ(c.Scanf("%,3d", v), VI_ERROR_INV_FMT);

    // Floats are stored as floats, side by side, never past the array.
    FakeSession f;
    f.reply = "0.5 1.5 2.5\n";
    // Storing doubles here would need 24 bytes in a 16-byte array and would also overwrite the
    // sentinel.
    float fl[4] = {0, 0, 0, -1};
    ASSERT_EQ(f.Scanf("%,3f", fl), VI_SUCCESS);
    EXPECT_FLOAT_EQ(fl[1], 1.5f);
    EXPECT_FLOAT_EQ(fl[2], 2.5f);
    EXPECT_FLOAT_EQ(fl[3], -1.0f);

    FakeSession d;
    d.reply = "0.25,";
    double dv = 0;
    // The comma in the format matches the one in the reply, which also ends the number.
    ASSERT_EQ(d.Scanf("%lf,", &dv), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(dv, 0.25);
}

TEST(FormattedRead, WidthsBoundEveryText) {
    struct Row {
        const char* format;
        const char* reply;
        const char* expect;
    } rows[] = {
        {"%5s", "abcdefghijklmnop\n", "abcde"}, {"%5T", "abcdefghijklmnop\n", "abcde"},
        {"%5T", "abcdefghij", "abcde"},         {"%5[a-z]", "abcdefghij\n", "abcde"},
        {"%#s", "abcdefghij\n", "abcd"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.format);
        FakeSession s;
        s.reply = r.reply;
        char buf[16];
        // The filler makes a stray write visible. For "abcde" the terminator goes to buf[5], so
        // buf[6] must still be '#'. A width therefore counts characters without the terminator,
        // and the buffer needs one more byte.
        std::memset(buf, '#', sizeof buf);
        // A '#' in the format takes the width from an argument placed before the buffer, here 4,
        // so "%#s" stores "abcd".
        const ViStatus st =
            std::strchr(r.format, '#') != nullptr ? s.Scanf(r.format, 4, buf) : s.Scanf(r.format, buf);
        ASSERT_EQ(st, VI_SUCCESS);
        EXPECT_STREQ(buf, r.expect);
        EXPECT_EQ(buf[std::strlen(r.expect) + 1], '#');
    }
}

TEST(FormattedRead, TermCharReadAndTimeouts) {
    FakeSession s;
    s.termChar = true;
    s.reply = "+5\n+6\n";
    int v = 0;
    ASSERT_EQ(s.Scanf("%d", &v), VI_SUCCESS);
    EXPECT_EQ(v, 5);
    // With the termination character on, a read stops at the first newline, so one read delivers
    // "+5\n" and leaves "+6\n" for the next scan.
    EXPECT_EQ(s.reads, 1);
    ASSERT_EQ(s.Scanf("%d", &v), VI_SUCCESS);
    EXPECT_EQ(v, 6);

    // Termination off: a reply without newline ends at the time-out.
    FakeSession t;
    t.reply = "42";
    ASSERT_EQ(t.Scanf("%d", &v), VI_SUCCESS);
    EXPECT_EQ(v, 42);
    FakeSession empty;
    // A time-out is an error only when no data came at all; "42" above was accepted.
    EXPECT_EQ(empty.Scanf("%d", &v), VI_ERROR_TMO);
}

TEST(FormattedRead, FormatErrors) {
    struct Row {
        const char* format;
        const char* reply;
        ViStatus status;
    } rows[] = {
        {"%d", "abc\n", VI_ERROR_INV_FMT}, {"V%d", "X1\n", VI_ERROR_INV_FMT},
        {"%,0d", "1\n", VI_ERROR_INV_FMT}, {"%qd", "1\n", VI_ERROR_INV_FMT},
        {"%x", "1\n", VI_ERROR_NSUP_FMT},  {"%T", "", VI_ERROR_TMO},
        {"%*d%T", "5", VI_ERROR_INV_FMT},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.format);
        FakeSession s;
        s.reply = r.reply;
        int v = 0;
        char buf[16];
        // Both pointers go to each row and the format decides which are used. An empty reply gives
        // a time-out for "%T", while "%*d%T" against "5" is expected to end as a format error.
        EXPECT_EQ(s.Scanf(r.format, &v, buf), r.status);
    }
}

// Both formats draw on one argument list: the write format takes 10 and "X?", and the read format
// goes on from there with &v.
TEST(FormattedQuery, ReadArgumentsFollowTheWrittenOnes) {
    FakeSession s;
    s.reply = "+3.5\n";
    double v = 0;
    ASSERT_EQ(s.Queryf("FREQ %d;%s\n", "%lf", 10, "X?", &v), VI_SUCCESS);
    EXPECT_EQ(s.Written(), "FREQ 10;X?\n");
    EXPECT_DOUBLE_EQ(v, 3.5);

    FakeSession failing;
    failing.reply = "+3.5\n";
    failing.writeStatus = VI_ERROR_TMO;
    // The first query left 3.5 here; clearing it lets the last check show that a failed write
    // stores nothing.
    v = 0;
    EXPECT_EQ(failing.Queryf("Q?\n", "%lf", &v), VI_ERROR_TMO);
    EXPECT_EQ(failing.reads, 0);
    EXPECT_EQ(v, 0);
}
