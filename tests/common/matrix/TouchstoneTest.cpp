// Touchstone files: the reader's cases, the writer's layout, and both
// against scikit-rf as a peer.
#include "MatrixTables.h"
#include "MatrixSpy.h"
#include "PeakMemory.h"
#include "dsp/PythonPeer.h"
#include "matrix/SimpleMatrix.h"
#include "matrix/Touchstone.h"

#include <QString>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <numbers>

using p9ktest::TempFolder;

namespace {

// The tolerance is absolute for values up to 1 and relative above: 1e-12 allows an error of 1e-4
// at 1e8. Sizes are asserted before cells are indexed. A failed ASSERT leaves just this helper, so
// the calling test carries on.
void ExpectTouchstoneNear(const matrixtest::Rows& got, const matrixtest::Rows& expected, double tolerance,
                          const std::string& what) {
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t r = 0; r < got.size(); ++r) {
        ASSERT_EQ(got[r].size(), expected[r].size()) << what << " row " << r;
        for (std::size_t c = 0; c < got[r].size(); ++c)
            EXPECT_NEAR(got[r][c], expected[r][c], tolerance * std::max(1.0, std::fabs(expected[r][c])))
                << what << " row " << r << " col " << c;
    }
}

// Sine and cosine are equal at 45 degrees, so a magnitude of 0.5 at that angle has the real and
// imaginary part 0.5 * 0.7071 = 0.3536.
const double kTouchstoneCos45 = std::cos(std::numbers::pi / 4);

} // namespace

TEST(Touchstone, ReaderCases) {
    const double dB = std::pow(10.0, -3.0 / 20); // -3 dB as a magnitude
    // Rows of s hold the frequency in Hz followed by real and imaginary pairs, whatever unit and
    // format the text uses. When result is not 0 the two tables are not looked at.
    struct Case {
        const char* what;
        std::string text;
        int result;
        matrixtest::Rows s;
        matrixtest::Rows noise; // empty: the noise matrix is left alone
    };
    // Without an option line numbers are taken as Hz and real/imaginary pairs, so "100 0.5 45"
    // comes back unchanged. A blank must follow "#", and unit and format words match in any letter
    // case. Equal neighbouring frequencies are still data. In the noise block the frequency falls
    // back from 2 to 1 GHz, and the second column turns from dB into a power ratio: 3 dB gives
    // 10^0.3 = 1.995.
    const Case cases[] = {
        {"MHz MA one port",
         "# MHz S MA R 50\n100 0.5 45\n",
         0,
         {{1e8, 0.5 * kTouchstoneCos45, 0.5 * kTouchstoneCos45}},
         {}},
        {"GHz dB two port",
         "# GHz S DB R 50\n2 -3 0 -3 90 -3 180 0 -90\n",
         0,
         {{2e9, dB, 0, 0, dB, -dB, 0, 0, -1}},
         {}},
        {"lower-case words", "# hz s ri r 50\n10 0.1 0.2\n", 0, {{10, 0.1, 0.2}}, {}},
        {"decimal commas", "# Hz S RI R 50\n10,5 0,1 -0,2\n", 0, {{10.5, 0.1, -0.2}}, {}},
        {"no option line", "100 0.5 45\n", 0, {{100, 0.5, 45}}, {}},
        {"hash joined to the unit", "#MHz S MA R 50\n100 0.5 45\n", -5, {}, {}},
        {"unknown unit", "# MHZZ S MA R 50\n100 0.5 45\n", -5, {}, {}},
        {"unknown format", "# MHz S XY R 50\n100 0.5 45\n", -5, {}, {}},
        {"too few option words", "# MHz S\n100 0.5 45\n", -5, {}, {}},
        {"three ports",
         "# Hz S RI R 50\n1 1 2 3 4 5 6\n 7 8 9 10 11 12\n 13 14 15 16 17 18\n2 1 2 3 4 5 6\n 7 8 9 10 11 "
         "12\n",
         -3,
         {},
         {}},
        {"empty file", "", -5, {}, {}},
        {"only comments", "! a\n! b\n", -5, {}, {}},
        {"four numbers", "1 2 3 4\n", -5, {}, {}},
        {"same frequency twice", "# Hz S RI R 50\n5 1 2\n5 3 4\n", 0, {{5, 1, 2}, {5, 3, 4}}, {}},
        {"noise block",
         "# GHz S RI R 50\n1 1 0 2 0 3 0 4 0\n2 1 0 2 0 3 0 4 0\n1 3 0.5 45 0.2\n2 6 0.4 90 0.3\n",
         0,
         {{1e9, 1, 0, 2, 0, 3, 0, 4, 0}, {2e9, 1, 0, 2, 0, 3, 0, 4, 0}},
         {{1e9, std::pow(10.0, 0.3), 0.5, 45, 0.2}, {2e9, std::pow(10.0, 0.6), 0.4, 90, 0.3}}},
        {"noise lines of four numbers", "# GHz S RI R 50\n2 1 0 2 0 3 0 4 0\n1 3 0.5 45\n", -5, {}, {}},
        {"data line with a trailing comment", "# Hz S RI R 50\n7 1 2 ! note\n", 0, {{7, 1, 2}}, {}},
        {"CR LF line ends", "# Hz S RI R 50\r\n7 1 2\r\n", 0, {{7, 1, 2}}, {}},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        ASSERT_TRUE(p9ktest::WriteFile(dir.File("t.s2p"), c.text));
        // Both matrices start with one marker cell, so a noise matrix that the reader did not
        // touch still holds -2.
        CSimpleMatrix s = matrixtest::Table({{-1}});
        CSimpleMatrix noise = matrixtest::Table({{-2}});
        EXPECT_EQ(LoadTouchstone(matrixtest::PathIn(dir, "t.s2p"), &s, nullptr, &noise), c.result) << c.what;
        // After a failed load the content of the matrices is left open, so it isn't checked.
        if (c.result != 0)
            continue;
        ExpectTouchstoneNear(matrixtest::Values(s), c.s, 1e-12, c.what);
        ExpectTouchstoneNear(matrixtest::Values(noise), c.noise.empty() ? matrixtest::Rows{{-2}} : c.noise,
                             1e-12, c.what);
    }
}

// The four-number noise line that gives -5 when a noise matrix is passed is accepted when none is.
// The other two calls tell the error codes apart: -1 for a file that is not there, -6 for a null
// target matrix.
TEST(Touchstone, NoiseLinesOfFourNumbersLoadWithoutANoiseMatrix) {
    TempFolder dir;
    p9ktest::WriteFile(dir.File("t.s2p"), "# GHz S RI R 50\n2 1 0 2 0 3 0 4 0\n1 3 0.5 45\n");
    CSimpleMatrix s;
    EXPECT_EQ(LoadTouchstone(matrixtest::PathIn(dir, "t.s2p"), &s, nullptr, nullptr), 0);
    EXPECT_EQ(s.Rows(), 1u);
    EXPECT_EQ(LoadTouchstone(matrixtest::PathIn(dir, "none.s2p"), &s, nullptr, nullptr), -1);
    EXPECT_EQ(LoadTouchstone(matrixtest::PathIn(dir, "t.s2p"), nullptr, nullptr, nullptr), -6);
}

TEST(Touchstone, NoiseMatrixOfAFileWithoutNoiseIsLeftAlone) {
    TempFolder dir;
    p9ktest::WriteFile(dir.File("t.s2p"), "# GHz S DB R 50\n2 1 0 2 0 3 0 4 0\n");
    CSimpleMatrix s;
    // The marker row is five wide, the same shape as real noise data, so it is the values that
    // show the matrix was neither cleared nor refilled.
    CSimpleMatrix noise = matrixtest::Table({{1, 2, 3, 4, 5}});
    EXPECT_EQ(LoadTouchstone(matrixtest::PathIn(dir, "t.s2p"), &s, nullptr, &noise), 0);
    EXPECT_EQ(matrixtest::Values(noise), matrixtest::Rows({{1, 2, 3, 4, 5}}));
}

// A comment counts when "!" is the first character of its line, so " !blank" is skipped. The
// comments are joined with nothing between them, and the reported length includes the closing
// null: 7 + 8 + 1 = 16.
TEST(Touchstone, CommentsAreJoinedAndCounted) {
    TempFolder dir;
    p9ktest::WriteFile(dir.File("c.s1p"),
                       "!seven!\n !blank\n# Hz S RI R 50\n!eight!!\n #  kHz S RI R 50\n1 2 3\n");
    p9ktest::WriteFile(dir.File("none.s1p"), "# Hz S RI R 50\n1 2 3\n");
    QChar buffer[32];
    // Filling with '#' makes a missing null visible, since the buffer holds none beforehand.
    std::fill(std::begin(buffer), std::end(buffer), QChar(u'#'));
    int length = -1;
    CSimpleMatrix s;
    ASSERT_EQ(LoadTouchstone(matrixtest::PathIn(dir, "c.s1p"), &s, buffer, 32, &length, nullptr), 0);
    EXPECT_EQ(length, 16);
    EXPECT_EQ(QString(buffer, 15), QStringLiteral("!seven!!eight!!"));
    EXPECT_EQ(buffer[15], QChar());
    EXPECT_EQ(s.GetValue(0, 0), 1); // the option line with a leading blank was not taken
    ASSERT_EQ(LoadTouchstone(matrixtest::PathIn(dir, "none.s1p"), &s, buffer, 32, &length, nullptr), 0);
    // A file without comments still needs room for the null, hence 1 and not 0.
    EXPECT_EQ(length, 1);
    EXPECT_EQ(buffer[0], QChar());
    // This overload takes a QString of any length and replaces what it held instead of appending
    // to it.
    QString whole = QStringLiteral("x");
    ASSERT_EQ(LoadTouchstone(matrixtest::PathIn(dir, "c.s1p"), &s, &whole, nullptr), 0);
    EXPECT_EQ(whole, QStringLiteral("!seven!!eight!!"));
}

// The buffer has 10 elements but is announced as 6, so the ones behind show any write past the
// limit. Five characters and the null fit, while the length still reports the full need of 20 + 1,
// which lets a caller detect the cut and ask again with more room.
TEST(Touchstone, CommentBufferIsFilledOnlyUpToItsCapacity) {
    TempFolder dir;
    p9ktest::WriteFile(dir.File("c.s1p"), "!a long comment line\n1 2 3\n");
    QChar buffer[10];
    std::fill(std::begin(buffer), std::end(buffer), QChar(u'#'));
    int length = 0;
    CSimpleMatrix s;
    ASSERT_EQ(LoadTouchstone(matrixtest::PathIn(dir, "c.s1p"), &s, buffer, 6, &length, nullptr), 0);
    EXPECT_EQ(QString(buffer, 5), QStringLiteral("!a lo"));
    EXPECT_EQ(buffer[5], QChar());
    EXPECT_EQ(buffer[6], QChar(u'#'));
    EXPECT_EQ(length, 21); // what the whole comment needs
}

// The second file has no option line, so the same reader goes on using kHz from the first and 2
// becomes 2000 Hz. LoadTouchstone carries nothing over from earlier loads and reads the same file
// as 2 Hz.
TEST(Touchstone, OptionWordsStayWithTheObject) {
    TempFolder dir;
    p9ktest::WriteFile(dir.File("a.s1p"), "# kHz S RI R 50\n1 0.5 0.5\n");
    p9ktest::WriteFile(dir.File("b.s1p"), "2 0.5 0.5\n");
    CSimpleMatrix s;
    SParamMatrix reader(&s);
    ASSERT_EQ(reader.Load(matrixtest::PathIn(dir, "a.s1p"), nullptr, nullptr), 0);
    EXPECT_EQ(reader.Options(), QStringList({"kHz", "S", "RI", "R", "50"}));
    ASSERT_EQ(reader.Load(matrixtest::PathIn(dir, "b.s1p"), nullptr, nullptr), 0);
    EXPECT_EQ(s.GetValue(0, 0), 2000);
    ASSERT_EQ(LoadTouchstone(matrixtest::PathIn(dir, "b.s1p"), &s, nullptr, nullptr), 0);
    EXPECT_EQ(s.GetValue(0, 0), 2);
}

// An option line means its first five words: unit, parameter, format, "R"
// and the reference impedance. Words after them, a trailing comment or
// millions of stray words, are not kept and cost no memory of their own.
TEST(Touchstone, OptionLineKeepsItsFiveWordsWhateverFollows) {
    const QStringList five = {"MHz", "S", "MA", "R", "50"};
    struct Case {
        const char* what;
        std::string line;
        QStringList words;
    };
    // Three words are enough for a valid line, and the list is then just three long. In the row
    // with mixed blanks the vertical tab and form feed separate words as well, and 75 is dropped
    // as the sixth word.
    const Case cases[] = {
        {"five words", "# MHz S MA R 50\n", five},
        {"three words", "# MHz S MA\n", {"MHz", "S", "MA"}},
        {"a trailing comment", "# MHz S MA R 50 ! from the analyser\n", five},
        {"every kind of blank", "#\tMHz \t S\vMA\fR  50 75\r\n", five},
        {"three million stray words", "# MHz S MA R 50" + p9ktest::Repeated(" X", 3000000) + "\n", five},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = c.line + "100 0.5 45\n";
        ASSERT_TRUE(p9ktest::WriteFile(dir.File("o.s1p"), text));
        // The text with the stray words is 6,000,027 bytes, or 5859 KiB, which sets the limit
        // below at 3 * 5859 + 4096 = 21673 KiB plus the sanitizer slack. For the short files this
        // is 0 and the fixed 4096 KiB is what remains.
        const long fileKiB = static_cast<long>(text.size() / 1024);
        CSimpleMatrix s;
        SParamMatrix reader(&s);
        // The peak has to be reset before the baseline is read and the load started. Otherwise
        // VmHWM could still show the peak from building the test text, and the growth would be
        // measured wrongly.
        ASSERT_TRUE(p9ktest::ResetPeak());
        const long before = p9ktest::StatusKiB("VmRSS");
        // The result is kept and checked later so that nothing but the load runs between the two
        // memory readings.
        const int result = reader.Load(matrixtest::PathIn(dir, "o.s1p"), nullptr, nullptr);
        const long grown = p9ktest::StatusKiB("VmHWM") - before;
        EXPECT_EQ(result, 0);
        EXPECT_EQ(reader.Options(), c.words);
        ExpectTouchstoneNear(matrixtest::Values(s), {{1e8, 0.5 * kTouchstoneCos45, 0.5 * kTouchstoneCos45}},
                             1e-12, c.what);
        // The file's bytes, and a line as text at most: three times the file;
        // kept as words, the stray ones cost thirty times their bytes.
        EXPECT_LT(grown, 3 * fileKiB + 4096 + p9ktest::kSanitizerSlackKiB) << "KiB";
    }
}

TEST(Touchstone, WriterLayout) {
    TempFolder dir;
    const CSimpleMatrix one = matrixtest::Table({{1e9, 0.5, -0.25}, {2.5e9, 0, 0}});
    // The const_cast is needed because SaveTouchstone takes a pointer to a non-const matrix.
    ASSERT_EQ(SaveTouchstone(matrixtest::PathIn(dir, "ri"), const_cast<CSimpleMatrix*>(&one),
                             QStringLiteral(" first\r\nsecond \n"), nullptr, etfRI),
              0);
    const std::string ri = p9ktest::ReadFile(dir.File("ri.s1p"));
    // The date differs on each run, so the exact comparison starts behind that line.
    const std::size_t afterDate = ri.find('\n', ri.find("! Date: ")) + 1;
    EXPECT_TRUE(ri.starts_with("! Torvel, Research & Production Company\n! Date: ")) << ri;
    // The header text is trimmed and split at its line ends, and each part gets its own "! "
    // prefix.
    EXPECT_EQ(ri.substr(afterDate), "! first\n! second\n# Hz S RI R 50\n"
                                    " 1000000000              0.5 -0.25\n"
                                    " 2500000000                0  0\n");
    // Skips the 8 characters of "! Date: " and leaves out the line end, which makes the 9 that are
    // subtracted. Just the length of the date is checked, not its value.
    EXPECT_EQ(ri.substr(ri.find("! Date: ") + 8, afterDate - ri.find("! Date: ") - 9).size(), 19u);

    ASSERT_EQ(SaveTouchstone(matrixtest::PathIn(dir, "db.s1p"), const_cast<CSimpleMatrix*>(&one), {}, nullptr,
                             etfDB),
              0);
    const std::string db = p9ktest::ReadFile(dir.File("db.s1p"));
    // 0.5 - 0.25i has the magnitude 0.559, which is -5.05 dB, at an angle of -26.57 degrees. A
    // zero has no logarithm, so it is written as -200 dB at angle 0.
    EXPECT_NE(db.find("# Hz S dB R 50\n 1000000000    -5.0514997832 -26.5650511771\n 2500000000 -200 0\n"),
              std::string::npos)
        << db;

    // The four pairs are 1, i, -1 and -i, which makes the expected angles 0, 90, 180 and -90 with
    // a magnitude of 1 each.
    const CSimpleMatrix two = matrixtest::Table({{1e6, 1, 0, 0, 1, -1, 0, 0, -1}});
    // The noise figure is held as a ratio and written in dB: 10^0.25 comes out as 2.5. This is the
    // reverse of the conversion made on reading.
    CSimpleMatrix noise = matrixtest::Table({{1e6, std::pow(10.0, 0.25), 0.5, -45, 0.1}});
    ASSERT_EQ(
        SaveTouchstone(matrixtest::PathIn(dir, "ma"), const_cast<CSimpleMatrix*>(&two), {}, &noise, etfMA),
        0);
    const std::string ma = p9ktest::ReadFile(dir.File("ma.s2p"));
    EXPECT_NE(ma.find("# Hz S MA R 50\n    1000000                1                0                1"
                      "               90                1              180                1 -90\n"
                      "! NOISE PARAMETERS\n! Frequency NF(dB) REFL PHASE ENR\n"
                      "    1000000              2.5              0.5              -45  0.1\n"),
              std::string::npos)
        << ma;
}

// The extension follows from the column count, one frequency plus two columns per parameter: 9
// columns make .s2p and 19 make .s3p. The failing calls must return their code and leave no file
// behind.
TEST(Touchstone, WriterNamesAndFailures) {
    TempFolder dir;
    const CSimpleMatrix nine = matrixtest::Table({{1, 1, 0, 0, 0, 0, 0, 1, 0}});
    const CSimpleMatrix nineteen = matrixtest::Table({std::vector<double>(19, 1.0)});
    const CSimpleMatrix single = matrixtest::Table({{1}});
    const CSimpleMatrix five = matrixtest::Table({{1, 2, 3, 4, 5}});
    EXPECT_EQ(
        SaveTouchstone(matrixtest::PathIn(dir, "two"), const_cast<CSimpleMatrix*>(&nine), {}, nullptr, etfRI),
        0);
    EXPECT_TRUE(p9ktest::FileExists(dir.File("two.s2p")));
    // The dot here is in the folder name, yet it is enough to keep an extension from being added:
    // the file is called just "name".
    std::filesystem::create_directory(dir.File("a.b"));
    EXPECT_EQ(SaveTouchstone(matrixtest::PathIn(dir, "a.b/name"), const_cast<CSimpleMatrix*>(&nine), {},
                             nullptr, etfRI),
              0);
    EXPECT_TRUE(p9ktest::FileExists(dir.File("a.b/name")));
    // A lone frequency column holds no parameter pair, so it is refused with -6. Both names the
    // file could have had are checked.
    EXPECT_EQ(SaveTouchstone(matrixtest::PathIn(dir, "one"), const_cast<CSimpleMatrix*>(&single), {}, nullptr,
                             etfRI),
              -6);
    EXPECT_FALSE(p9ktest::FileExists(dir.File("one.s1p")));
    EXPECT_FALSE(p9ktest::FileExists(dir.File("one")));
    EXPECT_EQ(SaveTouchstone(matrixtest::PathIn(dir, "three"), const_cast<CSimpleMatrix*>(&nineteen), {},
                             nullptr, etfRI),
              0);
    const std::string three = p9ktest::ReadFile(dir.File("three.s3p"));
    // Starting behind "R 50\n" keeps the digits of the date and the option line out of the count.
    EXPECT_EQ(peer::Numbers(three.substr(three.find("R 50\n") + 5)).size(), 19u);
    CSimpleMatrix back;
    // The writer can produce a three-port file that the reader does not accept, so such a file
    // can't make the round trip.
    EXPECT_EQ(LoadTouchstone(matrixtest::PathIn(dir, "three.s3p"), &back, nullptr, nullptr), -5);
    // Five columns: two ports, the missing pair columns count 0.
    EXPECT_EQ(SaveTouchstone(matrixtest::PathIn(dir, "five"), const_cast<CSimpleMatrix*>(&five), {}, nullptr,
                             etfRI),
              0);
    const std::string fiveText = p9ktest::ReadFile(dir.File("five.s2p"));
    // The row of 5 numbers is filled up with four zeros to the 9 that a two-port line needs.
    EXPECT_EQ(peer::Numbers(fiveText.substr(fiveText.find("R 50\n") + 5)),
              std::vector<double>({1, 2, 3, 4, 5, 0, 0, 0, 0}));
    EXPECT_EQ(SaveTouchstone(matrixtest::PathIn(dir, "missing/x.s2p"), const_cast<CSimpleMatrix*>(&nine), {},
                             nullptr, etfRI),
              -1);
    EXPECT_EQ(SaveTouchstone(matrixtest::PathIn(dir, "x"), nullptr, {}, nullptr, etfRI), -6);
}

// Reads three sample files and three of our own with both readers and compares them number by
// number. The script prints, for each file, the point and port counts, the data rows, then a noise
// count with its pairs. The loop further down must consume the numbers in exactly that order.
TEST(Touchstone, ReadsLikeScikitRf) {
    TempFolder dir;
    const std::string skrf = "/usr/lib/python3/dist-packages/skrf/";
    const std::vector<std::string> samples = {skrf + "data/ntwk1.s2p", skrf + "data/short.s1p",
                                              skrf + "tests/ntwk_noise.s2p"};
    // Our own files in every format, written from the first sample.
    CSimpleMatrix first;
    // Has to succeed before the loop below, which writes this matrix out in each format.
    ASSERT_EQ(LoadTouchstone(QString::fromStdString(samples[0]), &first, nullptr, nullptr), 0);
    std::vector<std::string> files = samples;
    for (auto [name, format] : {std::pair{"ours_db.s2p", etfDB}, std::pair{"ours_ma.s2p", etfMA},
                                std::pair{"ours_ri.s2p", etfRI}}) {
        ASSERT_EQ(SaveTouchstone(matrixtest::PathIn(dir, name), &first, QStringLiteral("written by the test"),
                                 nullptr, format),
                  0);
        files.push_back(dir.File(name));
    }
    std::string args;
    for (const auto& f : files)
        args += " " + p9ktest::ShellQuote(f);
    // For two ports the script prints the pairs in the order S11, S21, S12, S22, matching the
    // columns of the loaded matrix. The noise figure is looked up by frequency among the data
    // points, so each noise frequency must also occur there.
    const std::string out = peer::RunPython(dir, R"PY(
import sys, warnings
warnings.simplefilter("ignore")
import skrf
for path in sys.argv[1:]:
    n = skrf.Network(path)
    p = n.number_of_ports
    print("file", len(n.f), p)
    for k in range(len(n.f)):
        row = [n.f[k]]
        for i, j in ([(0, 0)] if p == 1 else [(0, 0), (1, 0), (0, 1), (1, 1)]):
            row += [n.s[k, i, j].real, n.s[k, i, j].imag]
        print(" ".join(repr(float(v)) for v in row))
    if n.noisy:
        fs = list(n.f)
        print("noise", len(n.noise_freq.f))
        for f in n.noise_freq.f:
            print(repr(float(f)), repr(float(n.nfmin[fs.index(f)])))
    else:
        print("noise", 0)
)PY",
                                            args);
    const std::vector<double> numbers = peer::Numbers(out);
    // Position in the flat list of numbers. It runs on across files, so a count that is read
    // wrongly shifts everything after it.
    std::size_t at = 0;
    for (std::size_t f = 0; f < files.size(); ++f) {
        CSimpleMatrix s;
        CSimpleMatrix noise;
        ASSERT_EQ(LoadTouchstone(QString::fromStdString(files[f]), &s, nullptr, &noise), 0) << files[f];
        ASSERT_LT(at + 2, numbers.size());
        const auto points = static_cast<std::size_t>(numbers[at]);
        const auto ports = static_cast<std::size_t>(numbers[at + 1]);
        at += 2;
        // One frequency plus one pair for a single port, or four pairs for two ports.
        const unsigned cols = ports == 1 ? 3 : 9;
        ASSERT_EQ(s.Rows(), points) << files[f];
        ASSERT_EQ(s.Cols(), cols) << files[f];
        // Sample files are parsed from the same text on both sides. Our own files are held to the
        // looser 1e-9.
        const double tolerance = f < samples.size() ? 1e-12 : 1e-9;
        for (unsigned r = 0; r < points; ++r)
            for (unsigned c = 0; c < cols; ++c, ++at)
                EXPECT_NEAR(s.GetValue(c, r), numbers[at], tolerance * std::max(1.0, std::fabs(numbers[at])))
                    << files[f] << " row " << r << " col " << c;
        // The script prints this count even when it is 0, so it is always consumed.
        const auto noisePoints = static_cast<std::size_t>(numbers[at++]);
        EXPECT_EQ(noise.Rows(), noisePoints) << files[f];
        // The second bound keeps GetValue inside the matrix if fewer noise rows were loaded than
        // expected. The position then falls behind.
        for (unsigned r = 0; r < noisePoints && r < noise.Rows(); ++r, at += 2) {
            EXPECT_NEAR(noise.GetValue(0, r), numbers[at], 1e-12 * numbers[at]);
            EXPECT_NEAR(noise.GetValue(1, r), numbers[at + 1], 1e-12 * numbers[at + 1]);
        }
    }
    // Leftover numbers would mean that the two sides disagree about how much data there is, even
    // if all compared values matched.
    EXPECT_EQ(at, numbers.size());
    EXPECT_EQ(files.size(), 6u);
}
