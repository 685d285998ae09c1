// Pulse-packet files: the reader's table of cases, the written bytes, round
// trips (also through Python's "%.13g"), and failed reads and writes that
// lose nothing.
#include "packet/PacketFile.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The using-directive stays inside this file when test sources are compiled in batches.
namespace packet_file_test {
using namespace KestPacket;

// One row of the reader table: the text handed to the reader and the pulses expected from it. A
// pulse is four plain numbers here so that a row fits in a brace list; the fourth is compared as
// "not zero", so 0 means off and 1 means on.
struct PplCase {
    const char* name;
    std::string text;
    std::vector<std::vector<double>> pulses; // tau, period, q, enabled
};

// Fields that a line does not supply are expected as 0 and off, not as the defaults of SPulse. In
// "1e-6 x 3 1" the reading ends at the x, so the 3 and the 1 after it are lost and the pulse is
// 1e-6, 0, 0, off. A header line still gives a pulse of zeros, while an empty line gives none, and
// a flag of 5 counts as on.
TEST(PacketFile, ReaderTable) {
    const PplCase cases[] = {
        {"decimal comma and semicolon", "2,5e-6;5e-6\r\n", {{2.5e-6, 0, 0, 0}}},
        {"two numbers", "1e-6\t2e-6\r\n", {{1e-6, 2e-6, 0, 0}}},
        {"header line", "Tau\tPeriod\tQ\tOn\r\n1e-6\t1e-5\t10\t1\r\n", {{0, 0, 0, 0}, {1e-6, 1e-5, 10, 1}}},
        {"empty lines", "\r\n\n1e-6\t1e-5\t10\t1\n\n", {{1e-6, 1e-5, 10, 1}}},
        {"LF only", "1e-6\t1e-5\t10\t0\n3e-6\t6e-6\t2\t5", {{1e-6, 1e-5, 10, 0}, {3e-6, 6e-6, 2, 1}}},
        {"CR LF", "1e-6\t1e-5\t10\t1\r\n", {{1e-6, 1e-5, 10, 1}}},
        {"sixteen numbers", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\r\n", {{1, 2, 3, 1}}},
        {"out of double range", "1e-6\t1e999\t3\t1\r\n", {{1e-6, 0, 0, 0}}},
        {"blanks and signs", "  +1.5\t -2  0.5e1 \t1\r\n", {{1.5, -2, 5, 1}}},
        {"text stops reading", "1e-6 x 3 1\r\n", {{1e-6, 0, 0, 0}}},
        {"nan is not a number", "nan 1 1 1\r\n", {{0, 0, 0, 0}}},
        {"ratio taken as written", "1e-6 1e-5 3 1\r\n", {{1e-6, 1e-5, 3, 1}}},
        {"carriage return inside a line", "1e-6\r1e-5\t10\t1\r\n", {{1e-6, 1e-5, 10, 1}}},
        {"sign before a point, then two signs", "-.5\t+-1\t2\r\n", {{-0.5, 0, 0, 0}}},
    };
    for (const PplCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The pulse put in beforehand has to survive, which is why the size below is one more than
        // the table's and the index is shifted by one.
        std::vector<SPulse> read(1); // the reader appends
        ReadPacketText(c.text, read);
        // A fatal check, because the loop would otherwise index past the end of a shorter result.
        ASSERT_EQ(read.size(), c.pulses.size() + 1);
        for (std::size_t i = 0; i < c.pulses.size(); ++i) {
            // The numbers are compared exactly: "2,5e-6" has to give the same double as the
            // literal 2.5e-6.
            EXPECT_EQ(read[i + 1].Tau, c.pulses[i][0]);
            EXPECT_EQ(read[i + 1].Period, c.pulses[i][1]);
            EXPECT_EQ(read[i + 1].Q, c.pulses[i][2]);
            EXPECT_EQ(read[i + 1].Enabled, c.pulses[i][3] != 0);
        }
    }
}

SPulse Pulse(double tau, double period, double q, bool on) {
    SPulse p;
    p.Tau = tau;
    p.Period = period;
    p.Q = q;
    p.Enabled = on;
    return p;
}

TEST(PacketFile, WritesTabsCrLfAndFlag) {
    const std::vector<SPulse> pulses = {Pulse(1e-6, 1e-5, 10, true),
                                        Pulse(2.5e-7, 1.234567890123456e-3, 4938.27, false)};
    // %g turns to an exponent below 1e-4, so 1e-6 is written as 1e-06 while 1.234567890123456e-3
    // stays in fixed form, cut to 13 significant digits.
    EXPECT_EQ(WritePacketText(pulses), "1e-06\t1e-05\t10\t1\r\n2.5e-07\t0.001234567890123\t4938.27\t0\r\n");
    // Values where the rounding or the form matters: 0.1 + 0.2 becomes 0.3 at 13 digits,
    // 123456789.123456 becomes 123456789.1235, and negative zero keeps its sign.
    const double values[] = {1e-6, 0.1 + 0.2, 123456789.123456, 4e9, -0.0, 1e-300};
    for (double v : values) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.13g", v);
        EXPECT_EQ(FormatPacketNumber(v), buf);
    }
}

// The comparison goes through the formatted text, because the file keeps 13 significant digits:
// 1.2345678901234567e-6 comes back as 1.234567890123e-06, which is a different double.
TEST(PacketFile, SaveAndReread) {
    p9ktest::TempFolder dir;
    const QString path = QString::fromStdString(dir.File("p.ppl"));
    const std::vector<SPulse> pulses = {Pulse(1.2345678901234567e-6, 3.3333333333333e-5, 27.0000000001, true),
                                        Pulse(2e-8, 4e-8, 2, false)};
    ASSERT_TRUE(WritePacketFile(path, pulses));
    std::vector<SPulse> read;
    ASSERT_TRUE(ReadPacketFile(path, read));
    ASSERT_EQ(read.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(FormatPacketNumber(read[i].Tau), FormatPacketNumber(pulses[i].Tau));
        EXPECT_EQ(FormatPacketNumber(read[i].Period), FormatPacketNumber(pulses[i].Period));
        EXPECT_EQ(FormatPacketNumber(read[i].Q), FormatPacketNumber(pulses[i].Q));
        EXPECT_EQ(read[i].Enabled, pulses[i].Enabled);
    }
}

// Runs a script and returns what it printed. The quoting is needed because the scripts hold
// quotes, brackets and line breaks that the shell would interpret. A failing script is reported
// with its text, and the test goes on with the output it has.
std::string RunPacketPython(const std::string& script) {
    std::string out;
    EXPECT_EQ(p9ktest::RunCommand("/usr/bin/python3 -c " + p9ktest::ShellQuote(script), &out), 0) << script;
    return out;
}

// Python writes with "%.13g" what we read back exactly; it reads our file to
// the same values.
TEST(PacketFilePeer, PythonWritesAndReads) {
    p9ktest::TempFolder dir;
    const std::string ours = dir.File("ours.ppl"), theirs = dir.File("theirs.ppl");
    // The doubled backslashes leave \t and \r\n for Python to interpret. It writes
    // 48.33333333333333 with 13 digits, so the value expected back is the shorter 48.33333333333.
    RunPacketPython(
        "vals=[(1.5e-6,7.25e-5,48.33333333333333,1),(3e-8,6e-8,2,0)]\n"
        "open('" +
        theirs + "','wb').write(''.join('%.13g\\t%.13g\\t%.13g\\t%d\\r\\n' % v for v in vals).encode())\n");
    std::vector<SPulse> read;
    ASSERT_TRUE(ReadPacketFile(QString::fromStdString(theirs), read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].Tau, 1.5e-6);
    EXPECT_EQ(read[0].Period, 7.25e-5);
    EXPECT_EQ(read[0].Q, 48.33333333333);
    EXPECT_TRUE(read[0].Enabled);
    EXPECT_EQ(read[1].Tau, 3e-8);
    EXPECT_FALSE(read[1].Enabled);
    ASSERT_TRUE(WritePacketFile(QString::fromStdString(ours), read));
    // Thirteen digits survive the way through a double and back, so writing what was read must
    // give the same bytes.
    EXPECT_EQ(p9ktest::ReadFile(ours), p9ktest::ReadFile(theirs));
    // Splitting at CR LF leaves an empty piece after the last line, which [:-1] drops.
    EXPECT_EQ(RunPacketPython("for l in open('" + ours +
                              "','rb').read().decode().split('\\r\\n')[:-1]:\n"
                              "  f=l.split('\\t'); print('%.13g %.13g %.13g %s' % "
                              "(float(f[0]),float(f[1]),float(f[2]),f[3]))\n"),
              "1.5e-06 7.25e-05 48.33333333333 1\n3e-08 6e-08 2 0\n");
}

// Neither a path that does not exist nor a folder can be read as a file; both must return false
// with the vector as it was.
TEST(PacketFile, UnreadableFileLeavesPulses) {
    p9ktest::TempFolder dir;
    std::vector<SPulse> pulses = {Pulse(1e-6, 1e-5, 10, true)};
    EXPECT_FALSE(ReadPacketFile(QString::fromStdString(dir.File("missing.ppl")), pulses));
    EXPECT_FALSE(ReadPacketFile(QString::fromStdString(dir.Path()), pulses));
    ASSERT_EQ(pulses.size(), 1u);
    EXPECT_EQ(pulses[0].Tau, 1e-6);
}

} // namespace packet_file_test
} // namespace
