// Waveform and sequence files read into catalogue records.
#include "waveforms/WaveCatalogue.h"
#include "waveforms/WaveFormReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>
#include <sys/resource.h>
#include <unistd.h>

namespace {

class WaveReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // An earlier file of the same name is overwritten, which lets the loops below use one name for
    // each row. The checks are EXPECTs because ASSERT cannot be used in a function that returns a
    // value.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.write(bytes), bytes.size());
        return path;
    }
    // A tagged file: the header, '#', the samples and the closing '}'.
    static QByteArray Tagged(const QByteArray& header, qsizetype samples) {
        // The length in a WAVEFORM tag counts the '#' too, so a header that fits says samples + 1:
        // 4001 for 4000 bytes. Nothing is checked here, and some tests pass numbers that do not
        // fit on purpose.
        return header + '#' + QByteArray(samples, 'd') + '}';
    }
    QTemporaryDir dir;
};

// The 48-byte header: TYPE SMU-WV,0; CLOCK 100 MHz; the block opening with n = 4001.
const QByteArray kFixtureHeader = "{TYPE: SMU-WV, 0}{CLOCK: 100 MHz}{WAVEFORM-4001:";

TEST_F(WaveReaderTest, TaggedFixtureGivesItsRecord) {
    // The offset expected below rests on this: 48 header bytes and the '#' put the first sample
    // byte at 49.
    ASSERT_EQ(kFixtureHeader.size(), 48);
    struct Case {
        const char* name;
        int type;
    } cases[] = {{"fixture.wv", wftWv}, {"fixture.twv", wftTwv}, {"UPPER.WV", wftWv}};
    // All three files have the same bytes, so the type can only come from the extension, which is
    // read without regard to case.
    for (const Case& c : cases) {
        SWaveFormFile r;
        ASSERT_EQ(ReadWaveFormFileInto(Write(c.name, Tagged(kFixtureHeader, 4000)), r), wfrRead) << c.name;
        EXPECT_EQ(r.Type, c.type) << c.name;
        EXPECT_EQ(r.Clock, 1e8);
        EXPECT_EQ(r.Size, 4000);
        // One sample takes 4 bytes, so 4000 bytes make 1000.
        EXPECT_EQ(r.Samples, 1000);
        EXPECT_EQ(r.DataOffset, 49);
        EXPECT_EQ(r.MarkerNames, QStringLiteral("-"));
        EXPECT_EQ(r.Name, QString::fromLatin1(c.name));
        EXPECT_EQ(r.Path, dir.filePath(c.name));
    }
}

TEST_F(WaveReaderTest, MarkersTheirModeAndSummary) {
    // Marker 1 has a mode tag and marker 2 has none, which gives Mode 1 for GEN and 0 as the
    // default. The block of 401 holds 400 bytes, 100 samples, so the change at 100 sits exactly at
    // the end, the last position accepted.
    const QByteArray header = "{TYPE: P9K-WV}{MARKER LIST 1: 0:1,100:0}{MARKER MODE 1: GEN}"
                              "{MARKER LIST 2: 5:1}{WAVEFORM-401:";
    SWaveFormFile r;
    // 100 samples: every marker change lies within them or at their end.
    ASSERT_EQ(ReadWaveFormFileInto(Write("m.wv", Tagged(header, 400)), r), wfrRead);
    ASSERT_EQ(r.Markers.size(), 2u);
    EXPECT_EQ(r.Markers[0].Number, 1);
    EXPECT_EQ(r.Markers[0].Mode, 1);
    ASSERT_EQ(r.Markers[0].Points.size(), 2u);
    EXPECT_EQ(r.Markers[0].Points[0].Position, 0);
    EXPECT_EQ(r.Markers[0].Points[0].State, 1);
    EXPECT_EQ(r.Markers[0].Points[1].Position, 100);
    EXPECT_EQ(r.Markers[0].Points[1].State, 0);
    EXPECT_EQ(r.Markers[1].Number, 2);
    EXPECT_EQ(r.Markers[1].Mode, 0);
    ASSERT_EQ(r.Markers[1].Points.size(), 1u);
    EXPECT_EQ(r.Markers[1].Points[0].Position, 5);
    EXPECT_EQ(r.Markers[1].Points[0].State, 1);
    EXPECT_EQ(r.MarkerNames, QStringLiteral("M1|M2"));
}

TEST_F(WaveReaderTest, TagsAndTheirValues) {
    struct Case {
        QByteArray tags;
        // The value of TYPE is compared without regard to case or blanks around it, so " smu-wv "
        // passes and WV is refused. A brace that is never closed makes the header unreadable,
        // while tags without a name or a colon are passed over.
        int result;
        // The text keeps its leading blank and ends at the first comma or semicolon: " a, b" gives
        // " a", and "x;y;" gives "x".
        QString comment;
        // Unlike a comment, a date keeps its semicolon, as it stands between the day and the time.
        QString date;
        // 1e8 is what a record has without a usable CLOCK tag. Tag names count only whole and in
        // capitals, so MY CLOCK, CLOCKS and clock all leave it in place, and so does a CLOCK with
        // no value.
        double clock;
        double frequency;
    } cases[] = {
        {"{TYPE: smu-wv }", wfrRead, {}, {}, 1e8, 0},
        {"{TYPE:twv}", wfrRead, {}, {}, 1e8, 0},
        {"{TYPE: WV}", wfrUnsupported, {}, {}, 1e8, 0},
        {"{COMMENT: a, b}", wfrRead, QStringLiteral(" a"), {}, 1e8, 0},
        {"{COMMENT:x;y;}", wfrRead, QStringLiteral("x"), {}, 1e8, 0},
        {"{DATE: 2024-01-02;10:11:12}", wfrRead, {}, QStringLiteral(" 2024-01-02;10:11:12"), 1e8, 0},
        {"{MY CLOCK: 5 MHz}{CLOCKS: 5 MHz}{clock: 5 MHz}", wfrRead, {}, {}, 1e8, 0},
        {"{CLOCK: 5 MHz}{FREQUENCY: 1.5 GHz}", wfrRead, {}, {}, 5e6, 1.5e9},
        {"{}{CLOCK 5 MHz}{:x}", wfrRead, {}, {}, 1e8, 0},
        {"{CLOCK: 7 kHz", wfrUnreadable, {}, {}, 1e8, 0},
        {"{CLOCK:}", wfrRead, {}, {}, 1e8, 0},
    };
    for (const Case& c : cases) {
        SWaveFormFile r;
        // The block of 5 holds 4 bytes, one whole sample, so a row is never refused for its
        // samples and the result depends on its tags alone.
        EXPECT_EQ(ReadWaveFormFileInto(Write("t.wv", Tagged(c.tags + "{WAVEFORM-5:", 4)), r), c.result)
            << c.tags.constData();
        // For a refused file only the result is fixed here, not what the record holds.
        if (c.result != wfrRead)
            continue;
        EXPECT_EQ(r.Comment, c.comment) << c.tags.constData();
        EXPECT_EQ(r.Date, c.date) << c.tags.constData();
        EXPECT_EQ(r.Clock, c.clock) << c.tags.constData();
        EXPECT_EQ(r.Frequency, c.frequency) << c.tags.constData();
    }
}

TEST_F(WaveReaderTest, SizeWithoutABlockRawFilesAndOtherExtensions) {
    SWaveFormFile tagged;
    ASSERT_EQ(ReadWaveFormFileInto(Write("noblock.wv", "{TYPE: TWV}#" + QByteArray(99, 'x')), tagged),
              wfrRead);
    // With no WAVEFORM tag the size is the length of the whole file: 11 bytes of tag, the '#' and
    // 99 more make 111, and 111 / 4 gives 27 whole samples.
    EXPECT_EQ(tagged.Size, 111);
    EXPECT_EQ(tagged.Samples, 27);
    SWaveFormFile raw;
    // The file is nothing but '#' signs, so looking for the end of a header in it would move the
    // offset away from 0. Of the 1001 bytes the last makes no whole sample, which leaves 250.
    ASSERT_EQ(ReadWaveFormFileInto(Write("raw.bin", QByteArray(1001, '#')), raw), wfrRead);
    EXPECT_EQ(raw.Type, wftBin);
    EXPECT_EQ(raw.Size, 1001);
    EXPECT_EQ(raw.Samples, 250);
    EXPECT_EQ(raw.DataOffset, 0);
    EXPECT_EQ(raw.Clock, 1e8);
    SWaveFormFile other;
    // For an extension that is none of the known ones the header is not judged: the TYPE value
    // here does not lead to a refusal, the type is wftWv and the size is all 17 bytes.
    ASSERT_EQ(ReadWaveFormFileInto(Write("notes.txt", "{TYPE: nonsense}#"), other), wfrRead);
    EXPECT_EQ(other.Type, wftWv);
    EXPECT_EQ(other.Size, 17);
    SWaveFormFile missing;
    EXPECT_EQ(ReadWaveFormFileInto(dir.filePath("none.wv"), missing), wfrUnreadable);
    // A folder can be named but has no bytes to read, and gives the same result as a missing file.
    EXPECT_EQ(ReadWaveFormFileInto(dir.path(), missing), wfrUnreadable);
}

// Faults of the header that would send header bytes as samples, cut the
// samples, or convert a number no int holds.
TEST_F(WaveReaderTest, DamagedHeadersAreRefusedOrKeepTheirDefaults) {
    // A zero byte ends the tag text, not the header: the samples start after the '#'.
    SWaveFormFile zero;
    // The length is given because the text holds a zero byte, at which a plain literal would end:
    // 14 + 1 + 7 + 12 = 34. The WAVEFORM tag stands behind the zero and is therefore not seen.
    const QByteArray zeroHeader = QByteArray("{TYPE: SMU-WV}\0padding{WAVEFORM-5:", 34);
    ASSERT_EQ(ReadWaveFormFileInto(Write("zero.wv", Tagged(zeroHeader, 4)), zero), wfrRead);
    EXPECT_EQ(zero.DataOffset, 35);
    // 34 header bytes, the '#', 4 samples and the '}' make 40.
    EXPECT_EQ(zero.Size, 40); // no block in the tag text: the file's length
    // Here the block stands before the zero bytes, so its length counts and the size is 4, while
    // the offset still follows the '#' at 29. The record is used again, so both values have to be
    // written anew.
    const QByteArray zeroBlock = QByteArray("{TYPE: SMU-WV}{WAVEFORM-5:\0\0\0", 29);
    ASSERT_EQ(ReadWaveFormFileInto(Write("zero2.wv", Tagged(zeroBlock, 4)), zero), wfrRead);
    EXPECT_EQ(zero.DataOffset, 30);
    EXPECT_EQ(zero.Size, 4);

    // Refused, and the box says what of the block is wrong: the length as
    // written (a line's worth) and the lengths a block may have, or how many
    // sample bytes it promises against how many the file holds after the '#'.
    const auto notALength = [](const QString& written) {
        // The upper limit is one more than the greatest int, because the length includes the '#'
        // and the sample bytes alone must fit an int.
        return QStringLiteral("Длина блока отсчетов \"%1\" в заголовке не является целым числом от 1 до "
                              "2147483648.")
            .arg(written);
    };
    const auto promised = [](int promised, int held) {
        // The first number is the tag's length less one for the '#'; the second is all that
        // follows the '#', a closing brace included. For WAVEFORM-7 over four bytes and a '}'
        // these are 6 and 5.
        return QStringLiteral(
                   "Блок отсчетов длиннее файла. Длина блока по заголовку, байт: %1; в файле после "
                   "знака \"#\", байт: %2.")
            .arg(promised)
            .arg(held);
    };
    struct Bad {
        const char* what;
        // The rows go from a length that is no number, through lengths longer than the file, to
        // numbers too large for an entry. The last has 50 digits, of which the message shows 40
        // and an ellipsis, so that a damaged header cannot fill the box.
        QByteArray file;
        QString why;
    } bad[] = {
        {"no digits", Tagged("{WAVEFORM-:", 4), notALength("")},
        {"not decimal", Tagged("{WAVEFORM-0x5:", 4), notALength("0x5")},
        {"negative", Tagged("{WAVEFORM--5:", 4), notALength("-5")},
        {"length 0", "{WAVEFORM-0:#}", notALength("0")},
        {"longer than the file", Tagged("{WAVEFORM-7:", 4), promised(6, 5)},
        {"longer than the file without its closing byte", "{WAVEFORM-6:#dddd", promised(5, 4)},
        {"a million and one bytes in a file of 400", Tagged("{WAVEFORM-1000001:", 400),
         promised(1000000, 401)},
        {"beyond any int", Tagged("{WAVEFORM-99999999999999999999999:", 4),
         notALength("99999999999999999999999")},
        {"past the most an entry holds", Tagged("{WAVEFORM-2147483649:", 4), notALength("2147483649")},
        {"a length longer than a line", Tagged("{WAVEFORM-" + QByteArray(50, '9') + ":", 4),
         notALength(QString(40, QLatin1Char('9')) + QChar(0x2026))},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        SWaveFormFile r;
        QString why;
        // Called with a place for the reason, which must be filled in whenever the file is
        // refused.
        EXPECT_EQ(ReadWaveFormFileInto(Write("bad.wv", b.file), r, &why), wfrUnreadable);
        EXPECT_EQ(why, b.why);
    }

    struct Number {
        QByteArray tags;
        double clock;
        double frequency;
        // -1 marks a position that cannot be used: no number, infinite, or outside the range of
        // int. A fraction is cut off, not rounded, so 2147483647.9 still gives 2147483647.
        int position;
    } numbers[] = {
        {"{FREQUENCY: 1e999}{MARKER LIST 1: 1e300:1}", 1e8, 0, -1},
        {"{FREQUENCY: nan}{MARKER LIST 1: x:1}", 1e8, 0, -1},
        {"{FREQUENCY: -1 GHz}{MARKER LIST 1: 3000000000:1}", 1e8, 0, -1},
        {"{MARKER LIST 1: -2147483649:1}", 1e8, 0, -1},
        {"{MARKER LIST 1: nan:1}", 1e8, 0, -1},
        {"{MARKER LIST 1: inf:1}", 1e8, 0, -1},
        {"{CLOCK: 2 MHz}{FREQUENCY: 2 GHz}{MARKER LIST 1: 2147483647.9:1}", 2e6, 2e9, 2147483647},
        {"{CLOCK: 100 Hz}{MARKER LIST 1: 0:1}", 100, 0, 0}, // the slowest clock the editor sets
    };
    // A clock no instrument runs is refused.
    for (const char* clock : {"{CLOCK: 1e999}", "{CLOCK: abc}", "{CLOCK: nan}", "{CLOCK: -5 MHz}",
                              "{CLOCK: 0}", "{CLOCK: 1e-3}", "{CLOCK: 99.99 Hz}"}) {
        SWaveFormFile r;
        const QByteArray header = QByteArray(clock) + "{WAVEFORM-5:";
        // The two numbers describe a file that goes on with the '#', four sample bytes and the
        // '}': samples from size + 1, and size + 6 bytes in all. The header itself is then in
        // order and only the clock can be the cause of a refusal. 99.99 Hz is just under the
        // limit; 100 Hz is read in the rows above.
        EXPECT_EQ(ApplyWaveFormHeader(header, header.size() + 1, header.size() + 6, r), wfrUnsupported)
            << clock;
    }
    // The header's numbers as read; positions this far past the samples make
    // the file refused as a whole, so the header is read alone.
    for (const Number& n : numbers) {
        SWaveFormFile r;
        const QByteArray header = n.tags + "{WAVEFORM-5:";
        ASSERT_EQ(ApplyWaveFormHeader(header, header.size() + 1, header.size() + 6, r), wfrRead)
            << n.tags.constData();
        EXPECT_EQ(r.Clock, n.clock) << n.tags.constData();
        // A frequency that is negative, infinite or no number leaves 0 and does not refuse the
        // header, unlike a clock of that kind.
        EXPECT_EQ(r.Frequency, n.frequency) << n.tags.constData();
        ASSERT_EQ(r.Markers.size(), 1u);
        // A point with an unusable position stays in the list and is not dropped, so that a later
        // check can still name it by its place.
        ASSERT_EQ(r.Markers[0].Points.size(), 1u);
        EXPECT_EQ(r.Markers[0].Points[0].Position, n.position) << n.tags.constData();
    }
}

// The block's length counts the samples; the closing '}' and whatever an
// editor left after it (a line end, a second brace) are no samples, and the
// upload sends exactly the block's samples.
TEST_F(WaveReaderTest, BytesAfterTheBlockAreNotSamples) {
    struct Case {
        const char* what;
        QByteArray file;
        // The tag's length less one, whatever follows in the file. With WAVEFORM-4 over four bytes
        // only 3 count, and the fourth is treated like the closing brace.
        long long size;
    } cases[] = {
        {"closing brace and CR LF", Tagged("{TYPE: SMU-WV}{WAVEFORM-5:", 4) + "\r\n", 4},
        {"closing brace and LF", Tagged("{TYPE: SMU-WV}{WAVEFORM-5:", 4) + "\n", 4},
        {"a sample byte and the brace beyond the block", Tagged("{WAVEFORM-4:", 4), 3},
        {"no closing brace", "{WAVEFORM-5:#dddd", 4},
    };
    for (const Case& c : cases) {
        SWaveFormFile r;
        ASSERT_EQ(ReadWaveFormFileInto(Write("t.wv", c.file), r), wfrRead) << c.what;
        EXPECT_EQ(r.Size, c.size) << c.what;
        // Bytes short of a whole sample are not counted: 3 bytes give 0 samples, and the file is
        // still read.
        EXPECT_EQ(r.Samples, c.size / 4) << c.what;
    }
}

// Samples beyond what one block can count are refused, not cut (sparse
// files: they cost no disk).
TEST_F(WaveReaderTest, SampleDataOver2GiBIsRefused) {
    // 2147483648, the first size an int cannot hold.
    const qint64 big = qint64(std::numeric_limits<int>::max()) + 1;
    const QString raw = dir.filePath("huge.bin");
    {
        QFile f(raw);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(big));
    }
    SWaveFormFile r;
    EXPECT_EQ(ReadWaveFormFileInto(raw, r), wfrUnreadable);
    // The length agrees with the size, big + 1 with the '#', and is itself beyond the longest
    // block a header may promise.
    const QByteArray header = "{WAVEFORM-2147483649:#";
    const QString tagged = dir.filePath("huge.wv");
    {
        QFile f(tagged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(header), header.size());
        ASSERT_TRUE(f.resize(header.size() + big));
        // Writing one byte at the very end gives the file its closing brace and leaves the gap
        // before it without disk blocks.
        ASSERT_TRUE(f.seek(header.size() + big - 1));
        ASSERT_EQ(f.write("}"), 1);
    }
    SWaveFormFile t;
    EXPECT_EQ(ReadWaveFormFileInto(tagged, t), wfrUnreadable);
    // One byte less fits.
    ASSERT_TRUE(QFile::resize(raw, big - 1));
    SWaveFormFile fits;
    ASSERT_EQ(ReadWaveFormFileInto(raw, fits), wfrRead);
    EXPECT_EQ(fits.Size, big - 1);
    EXPECT_EQ(fits.Samples, int((big - 1) / 4));
}

TEST_F(WaveReaderTest, SequenceFiles) {
    // Members have to exist on disk, because a line that names a missing file is left out of the
    // record; missing.wv is the one name here that is never written.
    const QString a = Write("a.wv", Tagged(kFixtureHeader, 4000));
    const QString b = Write("b.bin", QByteArray(8, 'b'));
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    const QString c = Write("sub/c.bin", QByteArray(8, 'c'));
    struct Case {
        const char* what;
        QByteArray text;
        // What a line becomes: a name without a folder is looked up beside the sequence, a count
        // below 1 becomes 1, and Use is true for any number but 0. "a.wv; +7x;  -3" therefore
        // gives 7 and true, "b.bin;-4;abc" gives 1 and false. A field that is missing or empty
        // gives 1 for the count and false for Use, and empty lines are passed over.
        std::vector<SFileInSeq> files;
    } cases[] = {
        {"two lines",
         a.toUtf8() + ";3;1\r\nb.bin;0;0\r\n",
         {{a, 3, true}, {dir.filePath("b.bin"), 1, false}}},
        {"missing member skipped",
         "a.wv;3;1\r\nmissing.wv;5;1\r\nb.bin;2;1\r\n",
         {{dir.filePath("a.wv"), 3, true}, {dir.filePath("b.bin"), 2, true}}},
        {"name and count at the end", "a.wv;2", {{dir.filePath("a.wv"), 2, false}}},
        {"name alone", "\n\na.wv;;\n", {{dir.filePath("a.wv"), 1, false}}},
        {"counts read like atoi",
         "a.wv; +7x;  -3\nb.bin;-4;abc",
         {{dir.filePath("a.wv"), 7, true}, {dir.filePath("b.bin"), 1, false}}},
        {"subfolder", "sub/c.bin;1;1", {{c, 1, true}}},
    };
    for (const Case& k : cases) {
        SWaveFormFile r;
        // The sequence is written anew for each row, in the folder of a.wv and b.bin, so that the
        // names without a folder can be found.
        ASSERT_EQ(ReadWaveFormFileInto(Write("set.seq", k.text), r), wfrRead) << k.what;
        EXPECT_EQ(r.Type, wftSeq);
        ASSERT_EQ(r.Files.size(), k.files.size()) << k.what;
        for (size_t i = 0; i < k.files.size(); ++i) {
            EXPECT_EQ(r.Files[i].FileName, k.files[i].FileName) << k.what;
            EXPECT_EQ(r.Files[i].Replays, k.files[i].Replays) << k.what;
            EXPECT_EQ(r.Files[i].Use, k.files[i].Use) << k.what;
        }
    }
    // Member names in code page 1251.
    const QString cyr = Write(QStringLiteral("сигнал.bin"), QByteArray(4, 's'));
    SWaveFormFile r;
    // The name's bytes are not valid UTF-8, so reading them that way could not lead to the file.
    ASSERT_EQ(ReadWaveFormFileInto(Write("cp.seq", QByteArray("\xF1\xE8\xE3\xED\xE0\xEB.bin;1;1")), r),
              wfrRead);
    ASSERT_EQ(r.Files.size(), 1u);
    EXPECT_EQ(r.Files[0].FileName, cyr);
}

// A waveform without sample data, and a sequence naming a sequence or playing
// a member more often than the instrument takes, are refused with the
// reason: the member at fault, when there is one, and why.
TEST_F(WaveReaderTest, FilesTheInstrumentCannotTakeAreRefusedWithTheReason) {
    const QString a = Write("a.wv", Tagged(kFixtureHeader, 4000));
    // The extension is in capitals, so a nested sequence must be recognised without regard to
    // case.
    const QString inner = Write("inner.SEQ", "a.wv;1;1\r\n");
    const QString noSample = QStringLiteral("В файле нет ни одного отсчета сигнала.");
    const QString count =
        QStringLiteral("Количество повторений вне пределов, которые принимает прибор: от 1 до 65535.");
    // The rows come in pairs around each limit. No sample bytes at all are refused, one or three
    // are read; 65536 repeats are refused, 65535 are read; a marker going off in the sample where
    // it goes on is read, one going off earlier is refused. A sequence with no members is read
    // too.
    const struct {
        const char* name;
        QByteArray bytes;
        QString why; // empty: read
    } cases[] = {
        {"none.bin", "", noSample},
        {"short.bin", "abc", {}}, // the instrument takes the bytes it gets
        {"block.wv", "{TYPE: SMU-WV}{WAVEFORM-1:#}", noSample},
        {"block.twv", "{TYPE: TWV}{WAVEFORM-1:#}\r\n", noSample},
        {"short.twv", "{TYPE: TWV}{WAVEFORM-2:#a}", {}},
        {"nested.seq", "a.wv;1;1\r\ninner.SEQ;2;1\r\n",
         inner + QStringLiteral("\nПоследовательность не может входить в последовательность.")},
        {"count.seq", "a.wv;65536;1\r\n", a + '\n' + count},
        {"most.seq", "a.wv;65535;1\r\n", {}},
        {"empty.seq", "", {}},
        // Markers of a file of 1000 samples: a change outside them, one that
        // is no number, a switch-off before the switch-on it closes (also
        // one moved by a second switch-on), more changes than samples.
        {"out.wv", Tagged("{TYPE: SMU-WV}{MARKER LIST 1: 0:1;2000:0}{WAVEFORM-4001:", 4000),
         QStringLiteral("Маркер 1, точка 2 списка: позиция вне отсчетов файла (от 0 до 1000).")},
        {"nan.wv", Tagged("{TYPE: SMU-WV}{MARKER LIST 2: nan:1}{WAVEFORM-4001:", 4000),
         QStringLiteral("Маркер 2, точка 1 списка: позиция вне отсчетов файла (от 0 до 1000).")},
        {"back.wv", Tagged("{TYPE: SMU-WV}{MARKER LIST 1: 100:1;50:0}{WAVEFORM-4001:", 4000),
         QStringLiteral("Маркер 1, точка 2 списка: выключение в отсчете 50 раньше включения.")},
        {"moved.wv", Tagged("{TYPE: SMU-WV}{MARKER LIST 2: 0:1;100:1;50:0}{WAVEFORM-4001:", 4000),
         QStringLiteral("Маркер 2, точка 3 списка: выключение в отсчете 50 раньше включения.")},
        {"same.wv", Tagged("{TYPE: SMU-WV}{MARKER LIST 1: 0:1;0:0;5:1;5:0}{WAVEFORM-4001:", 4000), {}},
        {"many.wv", Tagged("{TYPE: SMU-WV}{MARKER LIST 1: 0:1;1:0;0:1}{WAVEFORM-5:", 4),
         QStringLiteral("У маркера 1 точек больше, чем отсчетов в файле (1).")},
        {"clock.wv", Tagged("{TYPE: SMU-WV}{CLOCK: 0}{WAVEFORM-5:", 4),
         QStringLiteral("Частота дискретизации \"0\" вне пределов, которые принимает прибор: от 100 до "
                        "200000000 Гц.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SWaveFormFile r;
        QString why;
        // A row with a reason expects wfrUnsupported: these files can be read, but their content
        // is not accepted. wfrUnreadable is kept for the damaged ones above.
        EXPECT_EQ(ReadWaveFormFileInto(Write(QString::fromLatin1(c.name), c.bytes), r, &why),
                  c.why.isEmpty() ? wfrRead : wfrUnsupported);
        // Compared for the accepted rows as well, where the reason has to stay empty.
        EXPECT_EQ(why, c.why);
    }
}

TEST_F(WaveReaderTest, CatalogueReadsNumbersAndRereads) {
    CWaveCatalogue cat;
    // Written before its member exists. That does not matter, as the members are looked up when
    // the sequence is read.
    const QString seq = Write("set.seq", "a.wv;1;1\r\n");
    Write("a.wv", Tagged(kFixtureHeader, 4000));
    SWaveFormFile first;
    ASSERT_EQ(cat.ReadFile(seq, first, false), wfrRead);
    // The entry number is given by reading, not by Put: the record has it before it is in the
    // catalogue.
    EXPECT_EQ(first.Id, 0);
    cat.Put(first);
    SWaveFormFile again;
    // Without the last argument set, a path already held is not read again: the result says so,
    // the record has no path, and no number is used up.
    EXPECT_EQ(cat.ReadFile(seq, again, false), wfrInCatalogue);
    EXPECT_EQ(again.Id, 0);
    EXPECT_TRUE(again.Path.isEmpty());
    SWaveFormFile reread;
    ASSERT_EQ(cat.ReadFile(seq, reread, true), wfrRead);
    // Reading again takes a new number, although the path is the same.
    EXPECT_EQ(reread.Id, 1);
    EXPECT_EQ(reread.Files.size(), 1u);
    // Put finds the entry by its path and replaces it: it returns 0, the place of the first one,
    // and the size stays 1.
    EXPECT_EQ(cat.Put(reread), 0);
    EXPECT_EQ(cat.size(), 1u);
    SWaveFormFile failed;
    EXPECT_EQ(cat.ReadFile(dir.filePath("none.bin"), failed, true), wfrUnreadable);
    // Two reads succeeded and took 0 and 1. The failed one and the one answered from the catalogue
    // took none.
    EXPECT_EQ(cat.NextEntryId, 2);
}

TEST(WaveMemoryReplyTest, UsedAndFreeAddUpAndAnOverflowingTotalIsRefused) {
    const struct {
        const char* reply;
        // The reply gives the used and the free bytes; the total is their sum, 1000 + 67108864 =
        // 67109864 in the first row. An empty or missing field counts as 0.
        long long total, free;
    } cases[] = {
        {"1000,67108864,\"WFM1:a.wv,x,1000\"", 67109864, 67108864},
        {"0,67108864,\"\"", 67108864, 67108864},
        {",5", 5, 5},
        {"7", 7, 0},
        {"  ", 0, 0},
        {"8.8e18,1e17", 8900000000000000000LL, 100000000000000000LL},
        // Each field is a count the instrument could report, their sum is not.
        {"8.9e18,8.9e18", 0, 0},
        {"-8.9e18,-8.9e18", 0, 0},
    };
    for (const auto& c : cases) {
        // Starts at a value no row expects, so a function that leaves either number unwritten is
        // noticed, above all in the rows that expect 0.
        long long total = -1, free = -1;
        // 8.9e18 twice is 1.78e19, beyond the 9.22e18 a long long holds, so both numbers become 0,
        // and likewise below zero. 8.8e18 and 1e17 add up to 8.9e18, which still fits.
        ParseWaveMemoryReply(QString::fromLatin1(c.reply), total, free);
        EXPECT_EQ(total, c.total) << c.reply;
        EXPECT_EQ(free, c.free) << c.reply;
    }
}

// The memory catalogue names each stored waveform in a quoted
// "name,type,size"; a name is listed only whole.
TEST(WaveMemoryReplyTest, AWaveformIsListedByItsWholeName) {
    // A search for the name anywhere in the reply would wrongly find b.wv in ab.wv and a.w in
    // a.wv. Cutting each entry at its first comma would find "one" and miss "one, two.wv", since a
    // name may hold commas itself. A folder prefix such as WFM1: is not part of the name.
    const struct {
        const char* reply;
        const char* name;
        bool listed;
    } cases[] = {
        {"16,67108848,\"a.wv,WFM,8\",\"b.bin,WFM,8\"", "b.bin", true},
        {"16,67108848,\"a.wv,WFM,8\",\"b.bin,WFM,8\"", "a.wv", true},
        {"8,67108856,\"WFM1:a.wv,WFM,8\"", "a.wv", true},
        {"8,67108856,\"one, two.wv,WFM,8\"", "one, two.wv", true},
        {"8,67108856,\"one, two.wv,WFM,8\"", "one", false},
        {"8,67108856,\"ab.wv,WFM,8\"", "b.wv", false},
        {"8,67108856,\"a.wv,WFM,8\"", "a.w", false},
        {"0,67108864,\"\"", "a.wv", false},
        {"0,67108864", "a.wv", false},
        {"", "a.wv", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WaveMemoryListsWaveform(QString::fromUtf8(c.reply), QString::fromUtf8(c.name)), c.listed)
            << c.reply << " / " << c.name;
}

} // namespace

namespace wavecaps {

// A waveform's header and a sequence are bounded: a header with no '#'
// within 1 MiB, a sequence of more than the 1024 members a sequence holds,
// or a sequence file larger than such a one is refused as unreadable, the
// record untouched, without reading the rest (a sparse terabyte included).
TEST_F(WaveReaderTest, HeadersAndSequencesOverTheirCapsAreRefusedUnread) {
    // One real file serves as every member: a sequence may name the same file again, so 1024 lines
    // need no 1024 files.
    const QString member = Write(QStringLiteral("m.wv"), Tagged(kFixtureHeader, 4000));
    const auto members = [&](int n) {
        QByteArray text;
        for (int i = 0; i < n; ++i)
            text += QFile::encodeName(member) + ";2;1\r\n";
        return text;
    };
    // Why, as the box shows it under the file: the cap passed.
    const auto larger = [&](const char* file, const char* cap) {
        // The cap is passed as text, so the digits appear in the message just as they are written
        // in the rows.
        return QStringLiteral("Файл \"%1\" больше %2 байт и не будет прочитан.")
            .arg(dir.filePath(QLatin1String(file)), QLatin1String(cap));
    };
    const QString longHeader =
        QStringLiteral("Заголовок файла (все, что до знака \"#\") длиннее 1048576 байт.");
    struct Case {
        const char* name;
        const char* file;
        QByteArray bytes;
        // Growing a file this way adds a gap that takes no disk space but counts in its length, so
        // the cap on the length can be tried with a terabyte.
        long long sparse; // stretched to this many bytes (0: as written)
        int result;
        size_t files; // members read
        QString why;
    };
    // The first two rows lie on either side of the cap: the TYPE tag has 17 bytes, so 17 + 1048560
    // is one over 1 MiB, while 17 + 1048547 and the 12 bytes of the block tag are exactly 1 MiB.
    // The cap for a tagged file, 2148532224, is the longest block, 2147483648, and 1048576 for the
    // header.
    const Case cases[] = {
        {"header of 1 MiB and a byte, no '#', no zero byte", "long.wv",
         "{TYPE: SMU-WV, 0}" + QByteArray((1 << 20) - 16, 'x'), 0, wfrUnreadable, 0, longHeader},
        {"header of exactly 1 MiB, then the samples",
         "edge.wv",
         "{TYPE: SMU-WV, 0}" + QByteArray((1 << 20) - 29, ' ') + "{WAVEFORM-5:#abcd}",
         0,
         wfrRead,
         0,
         {}},
        {"header of a sparse terabyte", "huge.wv", "{TYPE: SMU-WV, 0}", 1LL << 40, wfrUnreadable, 0,
         larger("huge.wv", "2148532224")},
        {"raw samples of a sparse terabyte", "huge.bin", "", 1LL << 40, wfrUnreadable, 0,
         larger("huge.bin", "2147483647")},
        {"1025 members", "long.seq", members(1025), 0, wfrUnreadable, 0,
         QStringLiteral("В последовательности больше 1024 файлов.")},
        {"1024 members", "full.seq", members(1024), 0, wfrRead, 1024, {}},
        {"sequence of a sparse terabyte", "huge.seq", members(1), 1LL << 40, wfrUnreadable, 0,
         larger("huge.seq", "4227072")},
    };
    // The peak is taken before and after the loop. It never falls, so even memory held only
    // briefly while a file was being refused would show.
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Write(QLatin1String(c.file), c.bytes);
        if (c.sparse) {
            ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), c.sparse), 0);
        }
        SWaveFormFile record;
        QString why;
        EXPECT_EQ(ReadWaveFormFileInto(path, record, &why), c.result);
        // A refused sequence leaves no members behind, not even the 1024 that could have been read
        // before the cap was passed.
        EXPECT_EQ(record.Files.size(), c.files);
        EXPECT_EQ(why, c.why);
        QFile::remove(path);
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // Linux counts ru_maxrss in KiB, so the limit is 32 MiB, far less than reading one of the
    // sparse files would take.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32L * 1024) << "KiB";
}

} // namespace wavecaps
