// The profile-list file: round trip of whole records, the compressed
// container and XML read by Python and xmllint, the reader's special cases,
// and saves that never damage the file already there.
#include "profiles/ProfileListFile.h"
#include "list/ListTestSegments.h"
#include "FileSizeLimit.h"
#include "NumberFormatScope.h"
#include "TestFiles.h"
#include "core/PromptHook.h"
#include "text/NumberText.h"
#include "xml/XMLDocument.h"
#include "ScopedSeam.h"

#include <gtest/gtest.h>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using p9ktest::NumberFormatScope;
using p9ktest::ReadFile;
using p9ktest::RunCommand;
using p9ktest::ShellQuote;
using p9ktest::TempFolder;
using p9ktest::WriteFile;

namespace {

// Every field off its default: ints and flags by their place in the record,
// doubles with long fractions that need all their digits.
SProfile FullProfile() {
    SProfile p;
    int i = 0;
    for (const SProfileField& f : ProfileFields()) {
        ++i;
        if (auto m = std::get_if<int SProfile::*>(&f.Member))
            p.*(*m) = 2 + i % 3;
        else if (auto b = std::get_if<bool SProfile::*>(&f.Member))
            p.*(*b) = true;
        else if (auto d = std::get_if<double SProfile::*>(&f.Member))
            p.*(*d) = (i + 1) / 3.0 * std::pow(10.0, i % 7 - 3);
    }
    p.Mode = 3;
    p.AnalogModType = 2;
    p.FreqFix = 1.23456789012345e9;
    p.PowFix = -12.345678901234567;
    p.PhaseDelay = 12.5;
    p.Comment = QStringLiteral("Профиль Ω ✓ 日本");
    p.Hint = QStringLiteral("hint");
    p.Pulses = {{1.5e-6, 2e-6, 1.33333333333333, 1}, {1e-5, 3.25e-5, 3.25, 0}};
    p.ListPoints = {
        {11, 1e7, 2e9, 1, 1, -10, 0.5}, {1, 3e9, 3e9, 0, 0, 5, 5}, {2501, 1.5e9, 2.5e10, 1, 0, -0.25, 7}};
    sCatFile seq;
    seq.FilePath = QStringLiteral("/data/Последовательность.seq");
    seq.FileType = 4;
    seq.SeqFiles = {{QStringLiteral("a.wv"), 3, true}, {QStringLiteral("b.bin"), 1, false}};
    sCatFile plain;
    plain.FilePath = QStringLiteral("/data/sig.wv");
    plain.FileType = 2;
    plain.SeqFiles = {{QStringLiteral("ignored.wv"), 2, true}};
    p.CatFiles = {seq, plain};
    return p;
}

std::vector<SProfile> Read(const std::string& path, bool requireSecure = false, int* result = nullptr,
                           QString* error = nullptr, const SProfileLimits& limits = {}) {
    std::vector<SProfile> out;
    const SProfileListReadResult r =
        CProfileListFile::Read(QString::fromStdString(path), requireSecure, limits, out, false);
    if (result)
        *result = r.Result;
    if (error)
        *error = r.Error;
    return out;
}

TEST(ProfileListFileTest, RoundTripKeepsEveryFieldButTheFormatsExceptions) {
    for (QChar mark : {QLatin1Char(','), QLatin1Char('.')}) {
        NumberFormatScope scope(mark);
        TempFolder dir;
        const SProfile p = FullProfile();
        ASSERT_EQ(CProfileListFile::Write(QString::fromStdString(dir.File("a.p9p")), {p, SProfile{}}, false),
                  0);
        int r = 9;
        const std::vector<SProfile> back = Read(dir.File("a.p9p"), false, &r);
        ASSERT_EQ(r, 0);
        ASSERT_EQ(back.size(), 2u);
        const SProfile& q = back[0];
        for (const SProfileField& f : ProfileFields()) {
            const std::string name = f.Name;
            SCOPED_TRACE(name);
            if (auto m = std::get_if<int SProfile::*>(&f.Member)) {
                EXPECT_EQ(q.*(*m), p.*(*m));
            } else if (auto b = std::get_if<bool SProfile::*>(&f.Member)) {
                EXPECT_EQ(q.*(*b), name == "SGEnabled" ? false : p.*(*b));
            } else if (auto d = std::get_if<double SProfile::*>(&f.Member)) {
                if (name == "FreqCurrent")
                    EXPECT_EQ(q.FreqCurrent, p.FreqFix);
                else if (name == "PowCurrent")
                    EXPECT_EQ(q.PowCurrent, p.PowFix);
                else if (name == "PhaseDelay")
                    EXPECT_EQ(q.PhaseDelay, 12);
                else
                    EXPECT_EQ(q.*(*d), p.*(*d));
            }
        }
        EXPECT_EQ(q.Comment, p.Comment);
        EXPECT_TRUE(q.Hint.isEmpty());
        ASSERT_EQ(q.Pulses.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(q.Pulses[i].Tau, p.Pulses[i].Tau);
            EXPECT_EQ(q.Pulses[i].Period, p.Pulses[i].Period);
            EXPECT_EQ(q.Pulses[i].Q, p.Pulses[i].Q);
            EXPECT_EQ(q.Pulses[i].Enabled, p.Pulses[i].Enabled);
        }
        ASSERT_EQ(q.ListPoints.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(q.ListPoints[i], p.ListPoints[i]) << "segment " << i;
        ASSERT_EQ(q.CatFiles.size(), 2u);
        EXPECT_EQ(q.CatFiles[0].FilePath, p.CatFiles[0].FilePath);
        EXPECT_EQ(q.CatFiles[0].FileType, 4);
        ASSERT_EQ(q.CatFiles[0].SeqFiles.size(), 2u);
        EXPECT_EQ(q.CatFiles[0].SeqFiles[0].FileName, QStringLiteral("a.wv"));
        EXPECT_EQ(q.CatFiles[0].SeqFiles[0].Replays, 3);
        EXPECT_TRUE(q.CatFiles[0].SeqFiles[0].Use);
        EXPECT_FALSE(q.CatFiles[0].SeqFiles[1].Use);
        EXPECT_TRUE(q.CatFiles[1].SeqFiles.empty()); // written for sequences only
        // The second, empty profile starts from the first one's values where
        // groups are present: it has all of them, so it reads as written.
        EXPECT_TRUE(back[1].Pulses.empty());
        EXPECT_TRUE(back[1].ListPoints.empty());
        EXPECT_TRUE(back[1].CatFiles.empty());
    }
}

// Columns are written in the user's number format to 15 digits.
TEST(ProfileListFileTest, ColumnsFollowTheUsersDecimalMark) {
    const struct {
        QChar mark;
        std::vector<double> values;
        const char* text;
    } cases[] = {
        {QLatin1Char(','), {1.5e-6, 2e-6, 0.1}, "1,5E-6 2E-6 0,1 "},
        {QLatin1Char('.'), {1.5e-6, 2e-6, 0.1}, "1.5E-6 2E-6 0.1 "},
        {QLatin1Char(','), {1.0 / 3}, "0,333333333333333 "},
        {QLatin1Char(','),
         {-1.2345e-5, 1e-6, 999999999999999.9, 123456.7},
         "-0,000012345 1E-6 1E15 123456,7 "},
        {QLatin1Char('.'), {std::nan(""), -INFINITY, -0.0, 2e-8}, "NAN -INF 0 2E-8 "},
    };
    for (const auto& c : cases) {
        NumberFormatScope scope(c.mark);
        EXPECT_EQ(CProfileListFile::ColumnText(c.values), c.text);
    }
    EXPECT_EQ(CProfileListFile::ColumnText(std::vector<int>{501, -1, 0}), "501 -1 0 ");
    const struct {
        const char* text;
        std::vector<double> values;
    } parse[] = {
        {"1,5E-6 2E-6 ", {1.5e-6, 2e-6}},
        {"1.5E-6 2E-6 ", {1.5e-6, 2e-6}},
        {"  7\t8\n9", {7, 8, 9}},
        {"1 2 x 3 ", {1, 2}},
        {"1 2x 3", {1, 2}},
        {"1 NaN 3", {1}},
        {"INF", {}},
        {"", {}},
        {"1,5 2.5 3,25e1", {1.5, 2.5, 32.5}},
        {"1,2,3 4", {1.2, 0.3, 4}},
        {"1E400 2", {}},
        {"1\u00a02\u30003 x", {1}}, // no blank outside ASCII
        {"1 2\u00e9 3", {1, 2}},
    };
    for (const auto& c : parse) {
        EXPECT_EQ(CProfileListFile::ParseColumn(QString::fromUtf8(c.text)), c.values) << c.text;
        EXPECT_EQ(CProfileListFile::ParseColumn(std::string_view(c.text)), c.values) << c.text;
    }
}

// Hostile and odd numbers between 1 2 and 4 5, each read as a stream of the
// "C" locale reads the same bytes (libstdc++'s std::istringstream >> double,
// a comma made a point): the values it takes and whether it goes on. The
// fuzz target profile_column_reader holds the reader to the stream itself.
TEST(ProfileListFileTest, ColumnsReadTheirNumbersAsAStreamDoes) {
    const std::string zeros(400, '0');
    const struct {
        std::string token;
        std::vector<double> middle; // what the stream reads of the token
        bool goesOn;                // and whether 4 and 5 follow
    } cases[] = {
        {"1e999", {}, false},
        {"-1e999", {}, false},
        {"nan", {}, false},
        {"NaN", {}, false},
        {"inf", {}, false},
        {"-inf", {}, false},
        {"INF", {}, false},
        {"infinity", {}, false},
        {"1,5E-6", {1.5e-6}, true},
        {"1.5e-6", {1.5e-6}, true},
        {"0x1p3", {0}, false},
        {"1e-400", {0}, true},
        {"4.9e-324", {4.9406564584124654e-324}, true},
        {"1e-320", {9.9998886718268301e-321}, true},
        {"+5", {5}, true},
        {".5", {0.5}, true},
        {"5.", {5}, true},
        {"1e", {}, false},
        {"1e+", {}, false},
        {"1.e2", {100}, true},
        {".", {}, false},
        {"--1", {}, false},
        {"1.2.3", {1.2, 0.3}, true},
        {"1,2,3", {1.2, 0.3}, true},
        {"1-2", {1, -2}, true},
        {"\u0661", {}, false},
        {"1\u00a02", {1}, false},
        {"1e+308", {1e308}, true},
        {"1.7976931348623159e308", {}, false},
        {"  \t\n7", {7}, true},
        {"1d3", {1}, false},
        {"1E2147483648", {}, false},
        {"00000000000000000000000000000000001", {1}, true},
        {"1" + zeros, {}, false},
        {"0." + zeros + "1", {0}, true},
        {"1." + zeros, {1}, true},
        {"0.0000000000000000000000000000001", {1e-31}, true},
        {"0." + std::string(300, '0') + "1", {1e-301}, true},
        {"1000000000000000000000000000000", {1e30}, true},
    };
    for (const auto& c : cases) {
        const std::string text = "1 2 " + c.token + " 4 5 ";
        std::vector<double> want = {1, 2};
        want.insert(want.end(), c.middle.begin(), c.middle.end());
        if (c.goesOn) {
            want.push_back(4);
            want.push_back(5);
        }
        EXPECT_EQ(CProfileListFile::ParseColumn(std::string_view(text)), want) << c.token;
        EXPECT_EQ(CProfileListFile::ParseColumn(QString::fromUtf8(text)), want) << c.token;
        // The count the caps take is the same reader's.
        EXPECT_EQ(CProfileListFile::ParseColumn(std::string_view(text), 3).size(),
                  std::min<size_t>(want.size(), 3))
            << c.token;
    }
}

const char* const kGroupsInOrder = "controlparams freqparams powparams syncparams signalgenparams iqparams "
                                   "alcparams analogmodparams pulsemodparams listelements";

// Python unpacks the container, finds the root, the groups in order, the
// attributes in the order the format lists them and the exact doubles.
TEST(ProfileListFileTest, PythonAndXmllintReadTheWrittenFile) {
    TempFolder dir;
    NumberFormatScope scope(QLatin1Char(','));
    SProfile p = FullProfile();
    ASSERT_EQ(CProfileListFile::Write(QString::fromStdString(dir.File("a.p9p")), {p}, true), 0);
    const std::string script = R"PY(
import sys, zlib, xml.etree.ElementTree as ET
data = open(sys.argv[1], 'rb').read()
assert data[:4] == b'VQZ\x01', data[:4]
text = zlib.decompress(data[4:])
open(sys.argv[2], 'wb').write(text)
root = ET.fromstring(text)
assert root.tag == 'profilelist' and root.get('securemode') == 'true'
prof = root.findall('profile')
print(len(prof))
print(' '.join(c.tag for c in prof[0]))
for g in ('controlparams', 'powparams', 'syncparams'):
    print(g, ' '.join(prof[0].find(g).attrib.keys()))
fp = prof[0].find('freqparams')
print(float(fp.get('fix')).hex(), float(fp.get('startinc')).hex())
pm = prof[0].find('pulsemodparams')
print(len(pm.findall('element')), pm.findall('element')[0].text)
print(len(prof[0].find('listelements').findall('element')))
)PY";
    WriteFile(dir.File("check.py"), script);
    std::string out;
    ASSERT_EQ(RunCommand("/usr/bin/python3 " + ShellQuote(dir.File("check.py")) + " " +
                             ShellQuote(dir.File("a.p9p")) + " " + ShellQuote(dir.File("a.xml")),
                         &out),
              0)
        << out;
    const std::string expected =
        std::string("1\n") + kGroupsInOrder + "\n" +
        "controlparams mode trigger runmode dwell dwellinc dwellinctype dwellincpow\n"
        "powparams start startinc startinctype stop stopinc stopinctype fix centerinc centerinctype spaninc "
        "spaninctype points pointsinc pointsinctype allowlimit limit limitinc limitinctype strategy attpow\n"
        "syncparams syncmode auxsyncmode syncin syncout auxsyncout synctime synctimeinc synctimeinctype "
        "synctimeincpow epc erg rgfreq rgtune phase phaseinc phaseinctype syncgenwidth syncgenwidthinc "
        "syncgenwidthinctype syncgenwidthincpow syncgenperiod syncgenperiodinc syncgenperiodinctype "
        "syncgenperiodincpow syncgeninv\n";
    ASSERT_GE(out.size(), expected.size());
    EXPECT_EQ(out.substr(0, expected.size()), expected);
    // Python's float() of the written text gives the value written.
    const std::string rest = out.substr(expected.size());
    // Python's float.hex() texts read back exactly with strtod.
    char* end = nullptr;
    const double fix = std::strtod(rest.c_str(), &end);
    const double inc = std::strtod(end, &end);
    EXPECT_EQ(fix, p.FreqFix);
    EXPECT_EQ(inc, p.FreqStartInc);
    EXPECT_EQ(std::string(end), "\n4 1,5E-6 0,00001 \n7\n");
    EXPECT_EQ(RunCommand("xmllint --noout " + ShellQuote(dir.File("a.xml")) + " 2>&1", &out), 0) << out;
}

// Every double of the record is written so that Python's float() of its
// attribute gives that very value.
TEST(ProfileListFileTest, PythonReadsEveryDoubleAsWritten) {
    TempFolder dir;
    const SProfile p = FullProfile();
    ASSERT_EQ(CProfileListFile::Write(QString::fromStdString(dir.File("a.p9p")), {p}, false), 0);
    const std::string script = R"PY(
import sys, zlib, xml.etree.ElementTree as ET
data = open(sys.argv[1], 'rb').read()
root = ET.fromstring(zlib.decompress(data[4:]))
for group in root.find('profile'):
    for value in group.attrib.values():
        if value not in ('true', 'false'):
            print(float(value).hex())
)PY";
    WriteFile(dir.File("floats.py"), script);
    std::string out;
    ASSERT_EQ(RunCommand("/usr/bin/python3 " + ShellQuote(dir.File("floats.py")) + " " +
                             ShellQuote(dir.File("a.p9p")),
                         &out),
              0)
        << out;
    std::set<double> read;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        read.insert(std::strtod(line.c_str(), nullptr));
    int doubles = 0;
    for (const SProfileField& f : ProfileFields()) {
        const auto d = std::get_if<double SProfile::*>(&f.Member);
        const std::string name = f.Name;
        // The current values are not stored (they follow the fixed ones);
        // the phase is whole degrees.
        if (!d || name == "FreqCurrent" || name == "PowCurrent" || name == "PhaseDelay")
            continue;
        ++doubles;
        EXPECT_EQ(read.count(p.*(*d)), 1u) << name;
    }
    EXPECT_GT(doubles, 50);
}

// Python writes the fixtures: plain XML with comma columns, the older
// "lists" form, and a compressed file made by Python's zlib.
TEST(ProfileListFileTest, ReadsPythonWrittenFixtures) {
    TempFolder dir;
    const std::string script = R"PY(
import sys, zlib
plain = '''<?xml version="1.0" encoding="utf-8"?>
<profilelist><profile comment="plain">
<pulsemodparams pulsemode="2"><element>1,5E-6 2E-6 </element><element>4E-6 5E-6 </element>
<element>2,5 2,5 </element><element>1 0 </element></pulsemodparams>
<listelements><element>1000000 </element><element>2000000 </element><element>-1 </element>
<element>1 </element><element>11 </element><element>1 </element><element>0 </element></listelements>
</profile><profile comment="older"><lists>
<list points="5" startfreq="1e9" stopfreq="2e9" startpow="-5" stoppow="5" linfreq="1" used="1"/>
</lists><listelements><element>7 </element><element>7 </element><element>7 </element>
<element>7 </element><element>7 </element><element>7 </element><element>7 </element></listelements>
</profile></profilelist>'''
open(sys.argv[1] + '/plain.p9p', 'w', encoding='utf-8').write(plain)
open(sys.argv[1] + '/packed.p9p', 'wb').write(b'VQZ\x01' + zlib.compress(plain.encode('utf-8')))
)PY";
    WriteFile(dir.File("make.py"), script);
    ASSERT_EQ(
        RunCommand("/usr/bin/python3 " + ShellQuote(dir.File("make.py")) + " " + ShellQuote(dir.Path())), 0);
    for (const char* name : {"plain.p9p", "packed.p9p"}) {
        SCOPED_TRACE(name);
        int r = 9;
        const std::vector<SProfile> l = Read(dir.File(name), false, &r);
        ASSERT_EQ(r, 0);
        ASSERT_EQ(l.size(), 2u);
        ASSERT_EQ(l[0].Pulses.size(), 2u);
        EXPECT_EQ(l[0].Pulses[0].Tau, 1.5e-6);
        EXPECT_EQ(l[0].Pulses[1].Tau, 2e-6);
        EXPECT_EQ(l[0].Pulses[1].Period, 5e-6);
        EXPECT_TRUE(l[0].Pulses[0].Enabled);
        EXPECT_FALSE(l[0].Pulses[1].Enabled);
        ASSERT_EQ(l[0].ListPoints.size(), 1u);
        EXPECT_EQ(l[0].ListPoints[0].Points, 11);
        EXPECT_EQ(l[0].ListPoints[0].Used, 0);
        EXPECT_EQ(l[1].Comment, QStringLiteral("older"));
        ASSERT_EQ(l[1].ListPoints.size(), 1u); // "lists" wins over "listelements"
        EXPECT_EQ(l[1].ListPoints[0].Points, 5);
        EXPECT_EQ(l[1].ListPoints[0].StartFreq, 1e9);
        EXPECT_EQ(l[1].ListPoints[0].StopPow, 5);
        // The second profile carries the first one's pulse group over? No:
        // it has no pulse group, so its fields are the first profile's, its
        // packet emptied.
        EXPECT_EQ(l[1].PulseMode, 2);
        EXPECT_TRUE(l[1].Pulses.empty());
    }
}

std::string Doc(const std::string& profileBody, const std::string& rootAttrs = "") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><profilelist" + rootAttrs + "><profile comment=\"c\">" +
           profileBody + "</profile></profilelist>";
}

std::string Elements(int n, const char* text) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += std::string("<element>") + text + "</element>";
    return s;
}

TEST(ProfileListFileTest, ReaderCases) {
    const struct {
        const char* name;
        std::string text;
        bool requireSecure;
        int result;
        std::function<void(const SProfile&)> check;
    } cases[] = {
        {"three pulse columns", Doc("<pulsemodparams>" + Elements(3, "1 2 ") + "</pulsemodparams>"), false, 0,
         [](const SProfile& p) { EXPECT_TRUE(p.Pulses.empty()); }},
        {"five pulse columns", Doc("<pulsemodparams>" + Elements(5, "1 2 ") + "</pulsemodparams>"), false, 0,
         [](const SProfile& p) { EXPECT_TRUE(p.Pulses.empty()); }},
        {"six list columns", Doc("<listelements>" + Elements(6, "1 ") + "</listelements>"), false, 0,
         [](const SProfile& p) { EXPECT_TRUE(p.ListPoints.empty()); }},
        {"analogmode 7", Doc("<analogmodparams analogmode=\"7\"/>"), false, 0,
         [](const SProfile& p) { EXPECT_EQ(p.AnalogModType, 0); }},
        {"analogmode -1", Doc("<analogmodparams analogmode=\"-1\"/>"), false, 0,
         [](const SProfile& p) { EXPECT_EQ(p.AnalogModType, 0); }},
        {"enablesg true, runmodesg missing", Doc("<signalgenparams enablesg=\"TRUE\"/>"), false, 0,
         [](const SProfile& p) {
             EXPECT_FALSE(p.SGEnabled);
             EXPECT_EQ(p.SGRunMode, 3);
             EXPECT_EQ(p.SGSampleRate, 1e8);
         }},
        {"fixed frequency out of range", Doc("<controlparams mode=\"0\"/><freqparams fix=\"2e11\"/>"), false,
         0,
         [](const SProfile& p) {
             EXPECT_EQ(p.FreqFix, 5.5e10);
             EXPECT_EQ(p.FreqCurrent, 5.5e10);
         }},
        {"out of range but sweeping", Doc("<controlparams mode=\"1\"/><freqparams fix=\"2e11\"/>"), false, 0,
         [](const SProfile& p) { EXPECT_EQ(p.FreqFix, 2e11); }},
        {"fixed power out of range", Doc("<controlparams mode=\"1\"/><powparams fix=\"99\"/>"), false, 0,
         [](const SProfile& p) { EXPECT_EQ(p.PowFix, -47.5); }},
        {"phase read as integer", Doc("<syncparams phase=\"12.5\"/>"), false, 0,
         [](const SProfile& p) { EXPECT_EQ(p.PhaseDelay, 12); }},
        {"NaN and INF take the default", Doc("<controlparams dwell=\"NaN\" dwellinc=\"INF\"/>"), false, 0,
         [](const SProfile& p) {
             EXPECT_EQ(p.Dwell, 0);
             EXPECT_EQ(p.DwellInc, 1e-6);
         }},
        {"bool in any case", Doc("<powparams allowlimit=\"True\" startinctype=\"yes\"/>"), false, 0,
         [](const SProfile& p) {
             EXPECT_TRUE(p.PowLimitOn);
             EXPECT_FALSE(p.PowStartIncType);
         }},
        {"comment backslash n",
         Doc("", "").replace(Doc("", "").find("comment=\"c\""), 11, "comment=\"a\\nb\""), false, 0,
         [](const SProfile& p) { EXPECT_EQ(p.Comment, QStringLiteral("a\nb")); }},
        {"comment outside code page 1251",
         Doc("").replace(Doc("").find("comment=\"c\""), 11, "comment=\"Ω ✓ 日本\""), false, 0,
         [](const SProfile& p) { EXPECT_EQ(p.Comment, QStringLiteral("Ω ✓ 日本")); }},
        // Numbers cut to int stay in range; NaN gives 0.
        {"strategy huge", Doc("<powparams strategy=\"1e300\"/>"), false, 0,
         [](const SProfile& p) { EXPECT_EQ(p.AttStrategy, INT_MAX); }},
        {"strategy negative huge", Doc("<powparams strategy=\"-1e300\"/>"), false, 0,
         [](const SProfile& p) { EXPECT_EQ(p.AttStrategy, INT_MIN); }},
        {"strategy cut toward zero", Doc("<powparams strategy=\"-2.9\"/>"), false, 0,
         [](const SProfile& p) { EXPECT_EQ(p.AttStrategy, -2); }},
        {"list columns clamped and short",
         Doc("<listelements><element>1 2 </element><element>3 </element>" + Elements(2, "4 ") +
             "<element>1e300 -1e300 </element><element>5 </element><element>0 </element></listelements>"),
         false, 0,
         [](const SProfile& p) {
             ASSERT_EQ(p.ListPoints.size(), 2u);
             EXPECT_EQ(p.ListPoints[0].Points, INT_MAX);
             EXPECT_EQ(p.ListPoints[1].Points, INT_MIN);
             // Past a short column's end: the segment's defaults.
             EXPECT_EQ(p.ListPoints[1].StopFreq, SListPoint{}.StopFreq);
             EXPECT_EQ(p.ListPoints[1].LinFreq, SListPoint{}.LinFreq);
             EXPECT_EQ(p.ListPoints[1].Used, SListPoint{}.Used);
         }},
        {"short pulse columns",
         Doc("<pulsemodparams><element>1 2 3 </element><element>4 </element><element>5 </element>"
             "<element>1 </element></pulsemodparams>"),
         false, 0,
         [](const SProfile& p) {
             ASSERT_EQ(p.Pulses.size(), 3u);
             EXPECT_EQ(p.Pulses[2].Tau, 3);
             EXPECT_EQ(p.Pulses[2].Period, 0);
             EXPECT_FALSE(p.Pulses[2].Enabled);
         }},
        {"secure mark required and present", Doc("", " securemode=\"true\""), true, 0, nullptr},
        {"secure mark required and missing", Doc(""), true, 1, nullptr},
        {"secure mark not required", Doc("", " securemode=\"false\""), false, 0, nullptr},
        {"no root", "<?xml version=\"1.0\"?><other/>", false, -1, nullptr},
        {"not XML", "<profilelist><profile>", false, -1, nullptr},
        {"corrupt stream", std::string("VQZ\x01", 4) + "not zlib at all", false, -1, nullptr},
    };
    // A stream that does not inflate is reported by the document; the test
    // answers its box and goes on.
    const p9ktest::ScopedSeam answered(&Torvel::SetPromptHandler,
                                       [](const Torvel::PromptRequest&) { return Torvel::PromptReply{}; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        ASSERT_TRUE(WriteFile(dir.File("t.p9p"), c.text));
        std::vector<SProfile> list(1);
        list[0].Comment = QStringLiteral("kept");
        const SProfileListReadResult r = CProfileListFile::Read(QString::fromStdString(dir.File("t.p9p")),
                                                                c.requireSecure, {}, list, false);
        EXPECT_EQ(r.Result, c.result);
        if (c.result != 0) {
            ASSERT_EQ(list.size(), 1u);
            EXPECT_EQ(list[0].Comment, QStringLiteral("kept"));
            continue;
        }
        ASSERT_EQ(list.size(), 1u);
        if (c.check)
            c.check(list[0]);
    }
}

TEST(ProfileListFileTest, MessagesForMissingRootAndSecureMark) {
    TempFolder dir;
    WriteFile(dir.File("a.p9p"), "<?xml version=\"1.0\"?><other/>");
    WriteFile(dir.File("b.p9p"), Doc(""));
    int r = 0;
    QString error;
    Read(dir.File("a.p9p"), false, &r, &error);
    EXPECT_EQ(r, -1);
    // The file and why.
    EXPECT_EQ(error, QStringLiteral("Файл профилей имеет неправильный формат.\n") +
                         QString::fromStdString(dir.File("a.p9p")) +
                         QStringLiteral("\nВ файле нет списка профилей."));
    Read(dir.File("b.p9p"), true, &r, &error);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(
        error,
        QStringLiteral("Файл профилей имеет неправильный формат. Будет загружен профиль по умолчанию.\n") +
            QString::fromStdString(dir.File("b.p9p")) +
            QStringLiteral("\nВ списке нет отметки защищенного режима, а подключен защищенный прибор."));
    Read(dir.File("missing.p9p"), false, &r, &error);
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(error.isEmpty());
}

// A comment, a catalogue path or a sequence member's name longer than its
// cap refuses the list whole, naming the file and the cap, before anything
// is kept (a few kilobytes packed had become a comment of twenty million
// characters laid out in the window); at the cap it is read. Bytes are
// counted as the file holds them and as they are written again: a byte
// that is not UTF-8 is read as U+FFFD, three bytes in UTF-8, and a list
// taken is always saved again (one of a few kilobytes had been read and
// then refused at every save). The writer keeps to the same caps and names
// the profile at fault.
TEST(ProfileListFileTest, TextsOverTheirCapsRefuseTheListWhole) {
    // The system's longest path; a comment far above the comment box's
    // 32,767 characters.
    constexpr size_t kPath = PATH_MAX;
    constexpr size_t kComment = 128 * 1024;
    const std::string x(1, 'x');
    const auto profile = [](const std::string& comment, const std::string& inner = "") {
        return "<profile comment=\"" + comment + "\">" + inner + "</profile>";
    };
    const auto catalogue = [](const std::string& path, const std::string& member) {
        return "<signalgenparams><file filetype=\"4\" filepath=\"" + path + "\"><seqfile filename=\"" +
               member + "\" fileuse=\"true\" filereplay=\"2\"/></file></signalgenparams>";
    };
    const std::string path(kPath, 'p'), comment(kComment, 'c');
    // Bytes that are not UTF-8, each written back as U+FFFD in three bytes:
    // as many as fit the cap so, and one more.
    const auto notUtf8 = [](size_t cap, size_t more) { return std::string(cap / 3 + more, '\xff'); };
    const QString replaced = QString(qsizetype(kComment / 3), QChar(0xFFFD));
    const struct {
        const char* name;
        std::string body;
        const char* why; // nullptr: read
        QString text;    // read: the comment, or the catalogue file's path
    } cases[] = {
        {"comment at the cap", profile(comment), nullptr, QString::fromStdString(comment)},
        {"comment a byte over", profile(comment + x), "В файле комментарий профиля длиннее 131072 байт.", {}},
        {"comment of two-byte letters a byte over",
         profile(p9ktest::Repeated("ж", kComment / 2) + x),
         "В файле комментарий профиля длиннее 131072 байт.",
         {}},
        {"a later profile's comment over",
         profile("a") + profile(comment + x),
         "В файле комментарий профиля длиннее 131072 байт.",
         {}},
        {"comment not UTF-8 at the cap as written", profile(notUtf8(kComment, 0)), nullptr, replaced},
        {"comment not UTF-8 a character over as written",
         profile(notUtf8(kComment, 1)),
         "В файле комментарий профиля не является текстом UTF-8 и при сохранении был бы длиннее 131072 "
         "байт.",
         {}},
        {"path and member name at the cap", profile("a", catalogue(path, path)), nullptr,
         QString::fromStdString(path)},
        {"path not UTF-8 at the cap as written", profile("a", catalogue(notUtf8(kPath, 0), "m.wv")), nullptr,
         QString(qsizetype(kPath / 3), QChar(0xFFFD))},
        {"path not UTF-8 a character over as written",
         profile("a", catalogue(notUtf8(kPath, 1), "m.wv")),
         "В файле путь файла каталога не является текстом UTF-8 и при сохранении был бы длиннее 4096 байт.",
         {}},
        {"member name not UTF-8 a character over as written",
         profile("a", catalogue("/d/s.seq", notUtf8(kPath, 1))),
         "В файле имя файла последовательности не является текстом UTF-8 и при сохранении было бы длиннее "
         "4096 байт.",
         {}},
        {"path a byte over",
         profile("a", catalogue(path + x, "m.wv")),
         "В файле путь файла каталога длиннее 4096 байт.",
         {}},
        {"member name a byte over",
         profile("a", catalogue("/d/s.seq", path + x)),
         "В файле имя файла последовательности длиннее 4096 байт.",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        ASSERT_TRUE(
            WriteFile(dir.File("t.p9p"), "<?xml version=\"1.0\"?><profilelist>" + c.body + "</profilelist>"));
        std::vector<SProfile> list(1);
        list[0].Comment = QStringLiteral("kept");
        const QString file = QString::fromStdString(dir.File("t.p9p"));
        const SProfileListReadResult r = CProfileListFile::Read(file, false, {}, list, false);
        if (c.why) {
            EXPECT_EQ(r.Result, -1);
            EXPECT_EQ(r.Error, QStringLiteral("Файл профилей имеет неправильный формат.\n") + file + '\n' +
                                   QString::fromUtf8(c.why));
            ASSERT_EQ(list.size(), 1u);
            EXPECT_EQ(list[0].Comment, QStringLiteral("kept"));
            continue;
        }
        EXPECT_EQ(r.Result, 0);
        EXPECT_TRUE(r.Error.isEmpty());
        ASSERT_FALSE(list.empty());
        const SProfile& p = list.back();
        if (p.CatFiles.empty()) {
            EXPECT_EQ(p.Comment, c.text);
        } else {
            EXPECT_EQ(p.CatFiles[0].FilePath, c.text);
            ASSERT_EQ(p.CatFiles[0].SeqFiles.size(), 1u);
        }
        // What is taken is saved again, and read back as it was.
        EXPECT_EQ(CProfileListFile::Refusal(list, false), QString());
        ASSERT_EQ(CProfileListFile::Write(file, list, false), 0);
        const std::vector<SProfile> back = Read(dir.File("t.p9p"));
        ASSERT_EQ(back.size(), list.size());
        EXPECT_EQ(back.back().Comment, p.Comment);
        ASSERT_EQ(back.back().CatFiles.size(), p.CatFiles.size());
        if (!p.CatFiles.empty()) {
            EXPECT_EQ(back.back().CatFiles[0].SeqFiles[0].FileName, p.CatFiles[0].SeqFiles[0].FileName);
        }
    }
    // The writer: what the reader takes is written, a byte more is refused
    // with the cap and the profile's number said and the file already there
    // left as it was.
    SProfile atCap;
    atCap.Comment = QString(qsizetype(kComment), QLatin1Char('c'));
    atCap.CatFiles = {sCatFile{QString(qsizetype(kPath), QLatin1Char('p')),
                               4,
                               {{QString(qsizetype(kPath), QLatin1Char('m')), 1, true}}}};
    const auto longer = [](QString& text) { text += QLatin1Char('x'); };
    const struct {
        const char* name;
        std::function<void(SProfile&)> change;
        const char* refusal; // nullptr: written
    } writes[] = {
        {"every text at its cap", nullptr, nullptr},
        {"comment over", [&](SProfile& p) { longer(p.Comment); },
         "Комментарий профиля 2 длиннее 131072 байт."},
        {"path over", [&](SProfile& p) { longer(p.CatFiles[0].FilePath); },
         "В профиле 2 путь файла каталога длиннее 4096 байт."},
        {"member name over", [&](SProfile& p) { longer(p.CatFiles[0].SeqFiles[0].FileName); },
         "В профиле 2 имя файла последовательности длиннее 4096 байт."},
    };
    TempFolder dir;
    const QString path9 = QString::fromStdString(dir.File("w.p9p"));
    for (const auto& w : writes) {
        SCOPED_TRACE(w.name);
        ASSERT_EQ(CProfileListFile::Write(path9, {FullProfile()}, false), 0);
        const std::string before = ReadFile(dir.File("w.p9p"));
        // The second profile of the list.
        std::vector<SProfile> list = {FullProfile(), atCap};
        SProfile& p = list[1];
        if (w.change)
            w.change(p);
        EXPECT_EQ(CProfileListFile::Fits(list), w.refusal == nullptr);
        EXPECT_EQ(CProfileListFile::Refusal(list, false),
                  w.refusal ? QString::fromUtf8(w.refusal) : QString());
        errno = 0;
        const int written = CProfileListFile::Write(path9, list, false);
        if (w.refusal) {
            EXPECT_EQ(written, -1);
            EXPECT_EQ(errno, EFBIG);
            EXPECT_EQ(ReadFile(dir.File("w.p9p")), before);
            continue;
        }
        EXPECT_EQ(written, 0);
        const std::vector<SProfile> back = Read(dir.File("w.p9p"));
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(back[1].Comment, p.Comment);
        ASSERT_EQ(back[1].CatFiles.size(), 1u);
        EXPECT_EQ(back[1].CatFiles[0].FilePath, p.CatFiles[0].FilePath);
    }
}

// The settings kept behind a list are stored without a comment, so theirs
// is held to its cap as the file holds it, not as it would be written: a
// settings comment of bytes that are not UTF-8, over the cap only as
// U+FFFD, had refused the list whole and lost every profile of it. A
// profile's comment so is still refused, and any comment over as held.
TEST(ProfileListFileTest, TheSettingsCommentIsHeldOnlyAsTheFileHoldsIt) {
    constexpr size_t kComment = 128 * 1024;
    const std::string overAsWritten(kComment / 3 + 1, '\xff');
    const auto list = [](const std::string& first, const std::string& settings) {
        return "<?xml version=\"1.0\"?><profilelist><profile comment=\"" + first + "\"/><profile comment=\"" +
               settings + "\"/></profilelist>";
    };
    const struct {
        const char* name;
        std::string body;
        const char* why; // nullptr: read
    } cases[] = {
        {"settings comment not UTF-8, over only as written", list("first", overAsWritten), nullptr},
        {"settings comment a byte over as held", list("first", std::string(kComment + 1, 's')),
         "В файле комментарий профиля длиннее 131072 байт."},
        {"profile comment not UTF-8, over only as written", list(overAsWritten, "s"),
         "В файле комментарий профиля не является текстом UTF-8 и при сохранении был бы длиннее 131072 "
         "байт."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        ASSERT_TRUE(WriteFile(dir.File("t.p9p"), c.body));
        const QString file = QString::fromStdString(dir.File("t.p9p"));
        std::vector<SProfile> read;
        const SProfileListReadResult r = CProfileListFile::Read(file, false, {}, read, false, true);
        if (c.why) {
            EXPECT_EQ(r.Result, -1);
            EXPECT_EQ(r.Error, QStringLiteral("Файл профилей имеет неправильный формат.\n") + file + '\n' +
                                   QString::fromUtf8(c.why));
            EXPECT_TRUE(read.empty());
            continue;
        }
        EXPECT_EQ(r.Result, 0);
        EXPECT_TRUE(r.Error.isEmpty());
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[0].Comment, QStringLiteral("first"));
        EXPECT_EQ(read[1].Comment, QString(qsizetype(overAsWritten.size()), QChar(0xFFFD)));
        // Stored as the program stores its settings, without their comment.
        read[1].Comment.clear();
        EXPECT_EQ(CProfileListFile::Write(file, read, false, nullptr, true), 0);
    }
}

// A list taken is saved again whole, not only each of its texts: a text is
// counted as the writer writes it, where the file may have spelt it
// otherwise. Comments of 128 KiB of "=" each, spelt "&#61;" in the file,
// held no attribute to the reader's count ('=' in the file) but four
// million written; thirty-one of them had been taken and then made every
// save fail. Thirty are taken and saved again. A per-user list (the
// settings behind it) is held to the same caps in its list part, the
// settings counted on their own: its thirty-one had been taken under the
// caps of list and settings together, and could not be saved as a list.
TEST(ProfileListFileTest, AListTakenIsSavedAgainWhole) {
    const std::string comment = p9ktest::Repeated("&#61;", 128 * 1024);
    const struct {
        const char* name;
        size_t profiles;
        bool settingsLast; // one more profile, the settings, stored behind them
        bool taken;
    } cases[] = {
        {"thirty, within the written list's attributes", 30, false, true},
        {"thirty-one, past them", 31, false, false},
        {"thirty and the settings", 30, true, true},
        {"thirty-one and the settings", 31, true, false},
    };
    TempFolder dir;
    const QString file = QString::fromStdString(dir.File("t.p9p"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t inFile = c.profiles + (c.settingsLast ? 1 : 0);
        std::string packed;
        ASSERT_EQ(
            VQCore::DeflateBytes("<?xml version=\"1.0\"?><profilelist>" +
                                     p9ktest::Repeated("<profile comment=\"" + comment + "\"/>", inFile) +
                                     "</profilelist>",
                                 packed),
            0);
        ASSERT_TRUE(WriteFile(dir.File("t.p9p"), std::string("VQZ\x01", 4) + packed));
        std::vector<SProfile> list(1);
        list[0].Comment = QStringLiteral("kept");
        const SProfileListReadResult r = CProfileListFile::Read(file, false, {}, list, false, c.settingsLast);
        if (!c.taken) {
            EXPECT_EQ(r.Result, -1);
            EXPECT_EQ(r.Error, QStringLiteral("Файл профилей имеет неправильный формат.\n") + file +
                                   QStringLiteral("\nСписок профилей, сохраненный снова, был бы больше, чем "
                                                  "программа может прочитать."));
            ASSERT_EQ(list.size(), 1u);
            EXPECT_EQ(list[0].Comment, QStringLiteral("kept"));
            continue;
        }
        EXPECT_EQ(r.Result, 0);
        ASSERT_EQ(list.size(), inFile);
        EXPECT_EQ(list[0].Comment, QString(128 * 1024, QLatin1Char('=')));
        if (c.settingsLast) {
            // Stored again as the program stores its settings, without their
            // comment; the list alone is saved by the save command.
            list.back().Comment.clear();
            EXPECT_EQ(CProfileListFile::Refusal(list, true), QString());
            EXPECT_EQ(CProfileListFile::Write(file, list, false, nullptr, true), 0);
            list.pop_back();
        }
        EXPECT_EQ(CProfileListFile::Refusal(list, false), QString());
        EXPECT_EQ(CProfileListFile::Write(file, list, false), 0);
    }
}

// Elements the format does not know, and empty ones, are counted against
// what the caps let a list hold before anything is parsed or built: a
// packed file of a few kilobytes holding millions of them is refused (it had
// been parsed whole into hundreds of megabytes, and a list of unknown ones
// taken). Read as the per-user list, whose markup cap is the list's and the
// settings' together. The memory such a file costs: bench/kest_profiles.
TEST(ProfileListFileTest, UnknownAndEmptyElementsAreCountedAgainstTheCapsFirst) {
    using F = CProfileListFile;
    // Everything but the profiles and their records, ten thousand profiles
    // and the settings at 24 elements each.
    const size_t others = (F::kMaxProfiles + 1) * 24;
    const auto list = [](const std::string& inner) {
        return "<?xml version=\"1.0\"?><profilelist><profile comment=\"x\">" + inner +
               "</profile></profilelist>";
    };
    const struct {
        const char* name;
        std::string text;
        const char* why; // null: taken
    } cases[] = {
        {"three million unknown empty elements", list(p9ktest::Repeated("<a/>", 3000000)),
         "В файле больше 240024 элементов разметки."},
        {"unknown elements at the cap", list(p9ktest::Repeated("<a/>", others)), nullptr},
        {"one past it, beside the profiles",
         "<profilelist><profile comment=\"x\"/>" + p9ktest::Repeated("<b></b>", others + 1) +
             "</profilelist>",
         "В файле больше 240024 элементов разметки."},
        {"three million empty segments of the older form",
         list("<lists>" + p9ktest::Repeated("<list/>", 3000000) + "</lists>"),
         "В файле больше 1000010 сегментов списка."},
        {"three million empty profiles",
         "<profilelist>" + p9ktest::Repeated("<profile/>", 3000000) + "</profilelist>",
         "В файле больше 10000 профилей."},
    };
    TempFolder dir;
    const QString file = QString::fromStdString(dir.File("t.p9p"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string packed;
        ASSERT_EQ(VQCore::DeflateBytes(c.text, packed), 0);
        ASSERT_TRUE(WriteFile(dir.File("t.p9p"), std::string("VQZ\x01", 4) + packed));
        std::vector<SProfile> read(1);
        read[0].Comment = QStringLiteral("kept");
        const SProfileListReadResult r = CProfileListFile::Read(file, false, {}, read, false, true);
        if (!c.why) {
            EXPECT_EQ(r.Result, 0);
            ASSERT_EQ(read.size(), 1u);
            EXPECT_EQ(read[0].Comment, QStringLiteral("x"));
            continue;
        }
        EXPECT_EQ(r.Result, -1);
        EXPECT_EQ(r.Error, QStringLiteral("Файл профилей имеет неправильный формат.\n") + file + '\n' +
                               QString::fromUtf8(c.why));
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].Comment, QStringLiteral("kept"));
    }
}

// A list just within a cap is taken and one just past it refused, whatever
// its texts are made of: a text is counted in the bytes it is written in
// (three a character for "€", one for "e"), and only a sequence's members
// are written. The list is saved as it is told.
TEST(ProfileListFileTest, AListIsToldByWhatItsFileWouldHold) {
    using F = CProfileListFile;
    const QString euro(QChar(0x20AC));
    const auto text = [](const QString& unit, size_t count) { return unit.repeated(qsizetype(count)); };
    const auto commented = [](const QString& comment) {
        SProfile p;
        p.Comment = comment;
        return std::vector<SProfile>{p};
    };
    const auto catalogue = [](const QString& path, int type, size_t members, const QString& member) {
        SProfile p;
        p.CatFiles = {sCatFile{path, type, std::vector<SFileInSeq>(members, SFileInSeq{member, 1, true})}};
        return std::vector<SProfile>{p};
    };
    constexpr size_t kComment = F::kMaxCommentBytes, kPath = F::kMaxPathBytes;
    const struct {
        const char* name;
        std::vector<SProfile> list;
        bool settingsLast;
        QString refusal; // empty: saved
    } cases[] = {
        {"a comment of three-byte characters to its cap", commented(text(euro, kComment / 3)), false, {}},
        {"a comment of three-byte characters past its cap", commented(text(euro, kComment / 3 + 1)), false,
         QStringLiteral("Комментарий профиля 1 длиннее 131072 байт.")},
        {"a comment of as many one-byte characters",
         commented(text(QStringLiteral("e"), kComment / 3 + 1)),
         false,
         {}},
        {"a comment of one-byte characters to its cap",
         commented(text(QStringLiteral("e"), kComment)),
         false,
         {}},
        {"a path of three-byte characters to its cap", catalogue(text(euro, kPath / 3), 2, 0, {}), false, {}},
        {"a path of three-byte characters past its cap", catalogue(text(euro, kPath / 3 + 1), 2, 0, {}),
         false, QStringLiteral("В профиле 1 путь файла каталога длиннее 4096 байт.")},
        {"a member name of three-byte characters past its cap",
         catalogue(QStringLiteral("/d/s.seq"), 4, 1, text(euro, kPath / 3 + 1)), false,
         QStringLiteral("В профиле 1 имя файла последовательности длиннее 4096 байт.")},
        {"a member name of one-byte characters to its cap",
         catalogue(QStringLiteral("/d/s.seq"), 4, 1, text(QStringLiteral("e"), kPath)),
         false,
         {}},
        {"members past the cap in a file that is no sequence",
         catalogue(QStringLiteral("/d/a.wv"), 2, F::kMaxSequenceMembersInList + 1, QStringLiteral("m.wv")),
         false,
         {}},
        {"members past the cap in a sequence",
         catalogue(QStringLiteral("/d/s.seq"), 4, F::kMaxSequenceMembersInList + 1, QStringLiteral("m.wv")),
         false, QStringLiteral("В профилях больше 262144 файлов последовательностей.")},
    };
    TempFolder dir;
    const QString path = QString::fromStdString(dir.File("t.p9p"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(F::Refusal(c.list, c.settingsLast), c.refusal);
        if (!c.settingsLast) {
            EXPECT_EQ(F::Fits(c.list), c.refusal.isEmpty());
        }
        errno = 0;
        const int written = F::Write(path, c.list, false, nullptr, c.settingsLast);
        EXPECT_EQ(written, c.refusal.isEmpty() ? 0 : -1);
        if (written != 0) {
            EXPECT_EQ(errno, EFBIG);
        }
    }
}

TEST(ProfileListFileTest, FailedSaveLeavesTheOldFileWhole) {
    TempFolder dir;
    const QString path = QString::fromStdString(dir.File("a.p9p"));
    ASSERT_EQ(CProfileListFile::Write(path, {FullProfile()}, false), 0);
    const std::string before = ReadFile(dir.File("a.p9p"));
    const p9ktest::ScopedSeam answered(&Torvel::SetPromptHandler,
                                       [](const Torvel::PromptRequest&) { return Torvel::PromptReply{}; });
    int r = 0;
    {
        const p9ktest::FileSizeLimit limit;
        EXPECT_TRUE(limit.Set());
        r = CProfileListFile::Write(path, {FullProfile(), FullProfile()}, false);
    }
    EXPECT_NE(r, 0);
    EXPECT_EQ(ReadFile(dir.File("a.p9p")), before);
    EXPECT_EQ(Read(dir.File("a.p9p")).size(), 1u);
}

// The reader refuses a list over its caps whole: the writer never makes one
// (the probe's list of 15 profiles of 74,898 pulses each was written at a
// disconnect and refused at the next connection, every profile lost), the
// file already there stays as it was; a list at the caps is read back.
TEST(ProfileListFileTest, WhatIsWrittenIsReadBack) {
    using F = CProfileListFile;
    const auto list = [](size_t profiles, size_t pulses, size_t files) {
        SProfile p;
        p.Pulses.assign(pulses, SPulse{2e-8, 4e-8, 2, true});
        p.CatFiles.assign(files, sCatFile{QStringLiteral("/d/s.wv"), 2, {}});
        return std::vector<SProfile>(profiles, p);
    };
    const struct {
        const char* name;
        std::vector<SProfile> profiles;
        bool fits;
    } cases[] = {
        {"the probe's pulses", list(15, 74898, 0), false},
        {"a million pulses", list(16, F::kMaxPulsesInList / 16, 0), true},
        {"one catalogue file too many", list(2, 0, F::kMaxCatalogueFilesInList / 2 + 1), false},
        {"every catalogue file", list(2, 0, F::kMaxCatalogueFilesInList / 2), true},
    };
    TempFolder dir;
    const QString path = QString::fromStdString(dir.File("profile.p9p"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(F::Write(path, {FullProfile()}, false), 0);
        const std::string before = ReadFile(dir.File("profile.p9p"));
        EXPECT_EQ(F::Fits(c.profiles), c.fits);
        errno = 0;
        const int written = F::Write(path, c.profiles, false);
        int result = 1;
        const std::vector<SProfile> back = Read(dir.File("profile.p9p"), false, &result);
        EXPECT_EQ(result, 0);
        if (!c.fits) {
            EXPECT_EQ(written, -1);
            EXPECT_EQ(errno, EFBIG);
            EXPECT_EQ(ReadFile(dir.File("profile.p9p")), before);
            continue;
        }
        EXPECT_EQ(written, 0);
        ASSERT_EQ(back.size(), c.profiles.size());
        for (size_t i = 0; i < back.size(); ++i) {
            EXPECT_EQ(back[i].Pulses.size(), c.profiles[i].Pulses.size());
            EXPECT_EQ(back[i].CatFiles.size(), c.profiles[i].CatFiles.size());
        }
    }
}

// The widest double the writer makes: 15 significant digits, a sign and a
// three-digit exponent.
constexpr double kWidest = -1.23456789012345e-300;
constexpr size_t kWidestDoubleChars = 22; // "-1.23456789012345E-300"
constexpr size_t kWidestIntChars = 11;    // "-2147483648"

// Every number of a profile at its widest, no comment and no tables.
SProfile WidestProfile() {
    SProfile p;
    for (const SProfileField& f : ProfileFields()) {
        if (auto m = std::get_if<int SProfile::*>(&f.Member))
            p.*(*m) = INT_MIN;
        else if (auto b = std::get_if<bool SProfile::*>(&f.Member))
            p.*(*b) = false;
        else if (auto d = std::get_if<double SProfile::*>(&f.Member))
            p.*(*d) = kWidest;
    }
    p.Comment.clear();
    return p;
}

SListPoint WidestSegment() {
    return SListPoint{INT_MIN, kWidest, kWidest, INT_MIN, INT_MIN, kWidest, kWidest};
}

// The text of the file Write makes of a list, inflated: what Read must take.
size_t WrittenText(const std::vector<SProfile>& list, bool settingsLast = false) {
    TempFolder dir;
    const QString path = QString::fromStdString(dir.File("w.p9p"));
    EXPECT_EQ(CProfileListFile::Write(path, list, true, nullptr, settingsLast), 0);
    const std::string bytes = ReadFile(dir.File("w.p9p"));
    std::string text;
    EXPECT_EQ(VQCore::InflateBytes(bytes.data() + 4, bytes.size() - 4, text, SIZE_MAX), 0);
    return text.size();
}

// The caps on a list's text hold every list the count caps admit, written
// at its widest: each part of a list costs in the written file at most what
// the caps count for it (a segment and a pulse exactly what their columns'
// numbers and blanks make), measured on lists of a few of each.
TEST(ProfileListFileTest, TheTextCapsHoldEveryListTheCountCapsAdmitAtItsWidest) {
    using F = CProfileListFile;
    NumberFormatScope scope(QLatin1Char(','));
    char text[Torvel::kMaxFloatChars];
    ASSERT_EQ(Torvel::FloatToChars(kWidest, ",", text), int(kWidestDoubleChars));
    SProfile p = WidestProfile();
    p.ListPoints = {WidestSegment()};
    p.Pulses = {SPulse{kWidest, kWidest, kWidest, false}};
    p.CatFiles = {sCatFile{QString(), INT_MIN, {}},
                  sCatFile{QString(), 4, {SFileInSeq{QString(), INT_MIN, false}}}};
    const size_t empty = WrittenText({});
    const size_t one = WrittenText({p});
    EXPECT_LE(empty, 4096u);
    EXPECT_LE(one - empty, F::kWidestProfileBytes + F::kWidestSegmentBytes + F::kWidestPulseBytes +
                               2 * F::kWidestFileBytes + F::kWidestMemberBytes);
    EXPECT_LE(WrittenText({p, p}) - one, F::kWidestProfileBytes + F::kWidestSegmentBytes +
                                             F::kWidestPulseBytes + 2 * F::kWidestFileBytes +
                                             F::kWidestMemberBytes);
    constexpr size_t n = 100;
    const auto more = [&p](auto grow) {
        SProfile q = p;
        grow(q);
        return WrittenText({q});
    };
    const size_t segments = more([](SProfile& q) { q.ListPoints.resize(1 + n, WidestSegment()); });
    EXPECT_EQ((segments - one) / n, 4 * (kWidestDoubleChars + 1) + 3 * (kWidestIntChars + 1));
    EXPECT_EQ((segments - one) % n, 0u);
    const size_t pulses = more([](SProfile& q) {
        q.Pulses.resize(1 + n, SPulse{kWidest, kWidest, kWidest, true});
    });
    EXPECT_EQ((pulses - one) / n, 3 * (kWidestDoubleChars + 1) + 2);
    EXPECT_EQ((pulses - one) % n, 0u);
    EXPECT_LE(F::kWidestSegmentBytes, 4 * (kWidestDoubleChars + 1) + 3 * (kWidestIntChars + 1));
    EXPECT_LE(F::kWidestPulseBytes, 3 * (kWidestDoubleChars + 1) + 2);
    const size_t files = more([](SProfile& q) {
        q.CatFiles.resize(2 + n, sCatFile{QString(), INT_MIN, {}});
    });
    EXPECT_LE(files - one, n * F::kWidestFileBytes);
    const size_t members = more([](SProfile& q) {
        q.CatFiles[1].SeqFiles.resize(1 + n, SFileInSeq{QString(), INT_MIN, false});
    });
    EXPECT_LE(members - one, n * F::kWidestMemberBytes);
    // The settings behind a per-user list cost the same again, no more.
    EXPECT_LE(WrittenText({p, p}, true) - one, F::kWidestProfileBytes + F::kWidestSegmentBytes +
                                                   F::kWidestPulseBytes + 2 * F::kWidestFileBytes +
                                                   F::kWidestMemberBytes);
}

// A profile at the pulse cap, every number at its widest (71 MB of text,
// past the 64 MiB every XML document had been held to), is written and read
// back whole. The whole list at every cap: bench/kest_profiles.
TEST(ProfileListFileTest, AProfileAtThePulseCapAtItsWidestIsReadBack) {
    using F = CProfileListFile;
    NumberFormatScope scope(QLatin1Char('.'));
    std::vector<SProfile> list = {WidestProfile()};
    const SPulse widest{kWidest, -9.87654321098765e-300, 5.55555555555555e-299, true};
    list[0].Pulses.assign(F::kMaxPulsesInList, widest);
    list[0].Pulses.back().Enabled = false;
    TempFolder dir;
    const QString path = QString::fromStdString(dir.File("cap.p9p"));
    ASSERT_EQ(F::Write(path, list, false), 0);
    std::vector<SProfile> back;
    const SProfileListReadResult r = F::Read(path, false, {}, back, false);
    ASSERT_EQ(r.Result, 0) << r.Error.toStdString();
    ASSERT_EQ(back.size(), 1u);
    ASSERT_EQ(back[0].Pulses.size(), F::kMaxPulsesInList);
    for (const SPulse& p : {back[0].Pulses.front(), back[0].Pulses.back()}) {
        EXPECT_EQ(p.Tau, widest.Tau);
        EXPECT_EQ(p.Period, widest.Period);
        EXPECT_EQ(p.Q, widest.Q);
    }
    EXPECT_TRUE(back[0].Pulses.front().Enabled);
    EXPECT_FALSE(back[0].Pulses.back().Enabled);
    EXPECT_EQ(back[0].Dwell, kWidest);
}

// A large per-user list of measured values, random 15-digit numbers (one
// profile of a million pulses, nine tables of the most segments, the
// settings behind them; 141 MB of text), saved as a disconnect saves it over
// a file holding an older list, comes back value for value, and Python's
// zlib inflates the file whole.
TEST(ProfileListFileTest, ALargeListOfMeasuredValuesIsReadBackExactly) {
    using F = CProfileListFile;
    NumberFormatScope scope(QLatin1Char(','));
    std::mt19937_64 random(53);
    // 15 random significant digits, 1 to 9 times ten to the exponent.
    std::uniform_int_distribution<long long> digits(100000000000000, 899999999999999);
    const auto measured = [&](int exponent) {
        char text[32];
        char* end = std::to_chars(text, text + 16, digits(random)).ptr;
        *end++ = 'e';
        end = std::to_chars(end, text + sizeof text, exponent - 14).ptr;
        double v = 0;
        std::from_chars(text, end, v);
        return v;
    };
    std::vector<SProfile> list(11);
    for (size_t i = 0; i < F::kMaxPulsesInList; ++i)
        list[0].Pulses.push_back(SPulse{measured(-7), measured(-6), measured(0), i % 3 != 0});
    for (size_t k = 1; k < 10; ++k)
        for (size_t i = 0; i < F::kMaxSegments; ++i)
            list[k].ListPoints.push_back(SListPoint{int(i % 1000) + 1, measured(9), measured(9), int(i % 2),
                                                    1, -measured(1), measured(-3)});
    TempFolder dir;
    const QString path = QString::fromStdString(dir.File("profile.p9p"));
    ASSERT_EQ(F::Write(path, {FullProfile(), FullProfile()}, false, nullptr, true), 0);
    ASSERT_EQ(F::Write(path, list, false, nullptr, true, true), 0);
    std::vector<SProfile> back;
    const SProfileListReadResult r = F::Read(path, false, {}, back, false, true);
    ASSERT_EQ(r.Result, 0) << r.Error.toStdString();
    ASSERT_EQ(back.size(), list.size());
    size_t differing = 0;
    ASSERT_EQ(back[0].Pulses.size(), list[0].Pulses.size());
    for (size_t i = 0; i < list[0].Pulses.size(); ++i) {
        const SPulse &a = back[0].Pulses[i], &b = list[0].Pulses[i];
        differing += a.Tau != b.Tau || a.Period != b.Period || a.Q != b.Q || a.Enabled != b.Enabled;
    }
    for (size_t k = 1; k < list.size(); ++k) {
        ASSERT_EQ(back[k].ListPoints.size(), list[k].ListPoints.size());
        for (size_t i = 0; i < list[k].ListPoints.size(); ++i)
            differing += !(back[k].ListPoints[i] == list[k].ListPoints[i]);
    }
    EXPECT_EQ(differing, 0u);
    const std::string packed = ReadFile(dir.File("profile.p9p"));
    std::string text;
    ASSERT_EQ(VQCore::InflateBytes(packed.data() + 4, packed.size() - 4, text, SIZE_MAX), 0);
    std::string out;
    ASSERT_EQ(RunCommand("/usr/bin/python3 -c \"import sys, zlib; d = open(sys.argv[1], 'rb').read(); "
                         "print(len(zlib.decompress(d[4:])))\" " +
                             ShellQuote(dir.File("profile.p9p")),
                         &out),
              0)
        << out;
    EXPECT_EQ(out, std::to_string(text.size()) + "\n");
}

// The per-user list is saved at every disconnect and at an ending by signal:
// a file that holds the same list already (the same text, packed under the
// same signature) is left as it is, not packed and written again; any other
// file is replaced, and without keepSame every save writes.
TEST(ProfileListFileTest, ASaveOfTheListTheFileHoldsLeavesTheFileAlone) {
    using F = CProfileListFile;
    const std::vector<SProfile> list = {FullProfile(), FullProfile()};
    std::vector<SProfile> other = list;
    other[1].Comment = QStringLiteral("changed");
    TempFolder dir;
    const std::string file = dir.File("profile.p9p");
    const QString path = QString::fromStdString(file);
    ASSERT_EQ(F::Write(path, list, true, nullptr, true), 0);
    const std::string packed = ReadFile(file);
    std::string text;
    ASSERT_EQ(VQCore::InflateBytes(packed.data() + 4, packed.size() - 4, text, SIZE_MAX), 0);
    std::string otherSignature;
    ASSERT_EQ(VQCore::DeflateBytes(text, otherSignature), 0);
    otherSignature.insert(0, "VQZ\x02", 4);
    const struct {
        const char* name;
        std::string before;
        const std::vector<SProfile>& written;
        bool keepSame;
        bool kept;
    } cases[] = {
        {"the same list", packed, list, true, true},
        {"another list", packed, other, true, false},
        {"the same text unpacked", text, list, true, false},
        {"the same text under another signature", otherSignature, list, true, false},
        {"the same text cut short", packed.substr(0, packed.size() - 8), list, true, false},
        {"the same list, keepSame off", packed, list, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFile(file, c.before));
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        ASSERT_EQ(F::Write(path, c.written, true, nullptr, true, c.keepSame), 0);
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino == before.st_ino, c.kept);
        const std::string now = ReadFile(file);
        EXPECT_EQ(now.substr(0, 4), std::string("VQZ\x01", 4));
        std::vector<SProfile> back;
        ASSERT_EQ(F::Read(path, true, {}, back, false, true).Result, 0);
        ASSERT_EQ(back.size(), c.written.size());
        EXPECT_EQ(back[1].Comment, c.written[1].Comment);
    }
}

TEST(ProfileListFileTest, EmptyProfileHasEmptyGroupsAndNoSecureMark) {
    const std::string bytes = CProfileListFile::Serialize({SProfile{}}, false);
    ASSERT_EQ(bytes.substr(0, 4), std::string("VQZ\x01", 4));
    TempFolder dir;
    WriteFile(dir.File("a.p9p"), bytes);
    std::vector<SProfile> l = Read(dir.File("a.p9p"), true);
    EXPECT_TRUE(l.empty()); // refused: no secure mark
    int r = 9;
    l = Read(dir.File("a.p9p"), false, &r);
    ASSERT_EQ(r, 0);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_TRUE(l[0].Pulses.empty());
    EXPECT_TRUE(l[0].ListPoints.empty());
}

} // namespace
