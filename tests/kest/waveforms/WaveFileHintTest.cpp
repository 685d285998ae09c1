// The description a catalogue row shows as its tool tip.
#include "text/NumberText.h"
#include "waveforms/WaveFileHint.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The least a record needs to be described. "-" stands for no markers, and the clock is left at
// the record's default, which the expected texts show as 100000000.
SWaveFormFile HintRecord(int type) {
    SWaveFormFile r;
    r.Name = QStringLiteral("a.wv");
    r.Path = QStringLiteral("/w/a.wv");
    r.Type = type;
    r.Samples = 1000;
    r.MarkerNames = QStringLiteral("-");
    return r;
}

TEST(WaveFileHintTest, LinesFollowTheRecord) {
    // Sets a comma as the decimal sign for the whole process, so that 0.5 reads "0,5" whatever the
    // system's format is. The checks in the loop are EXPECTs, so a failed row still gets to the
    // line that puts the system's format back.
    Torvel::SetNumberFormat({QLatin1Char(','), QLatin1Char(' ')});
    SWaveFormFile plain = HintRecord(wftWv);
    SWaveFormFile commented = HintRecord(wftTwv);
    commented.Comment = QStringLiteral("тон");
    commented.Rights = QStringLiteral("(c)");
    commented.Scaling = 0.5;
    commented.Rms = 3;
    commented.Frequency = 2.5e9;
    commented.MarkerNames = QStringLiteral("M1|M2");
    SWaveFormFile sequence = HintRecord(wftSeq);
    sequence.Name = QStringLiteral("s.seq");
    sequence.Path = QStringLiteral("/w/s.seq");
    sequence.Date = QStringLiteral("2026-01-02;10:00");
    sequence.Files = {{QStringLiteral("/w/a.wv"), 2, true}, {QStringLiteral("/w/b.wv"), 1, false}};
    // Without members the heading of the file list is left out as well, not shown with nothing
    // under it.
    SWaveFormFile emptySequence = sequence;
    emptySequence.Files.clear();
    SWaveFormFile bin = HintRecord(wftBin);
    bin.Name = QStringLiteral("b.bin");
    bin.Path = QStringLiteral("/w/b.bin");
    bin.Clock = 5e6; // an edited clock still shows nothing for a raw file
    // Texts of the file are shown in lines of at most 80 characters, broken
    // at a blank where there is one, at most 8 of them.
    SWaveFormFile huge = HintRecord(wftBin);
    huge.Comment = QString(1040000, QLatin1Char('c'));
    // Eight full lines of 80 make 640 characters of the 1040000; the rest is replaced by one
    // ellipsis before the semicolon.
    const std::string row80(80, 'c');
    std::string hugeHint = "Имя файла: a.wv;\nПуть к файлу: /w/a.wv;\nКомментарий: ";
    for (int i = 0; i < 8; ++i)
        hugeHint += row80 + (i < 7 ? "\n" : "…;");
    SWaveFormFile words = HintRecord(wftBin);
    // 50 + 1 + 50 characters are 101, too many for a line, so the break falls at the blank after
    // 50 and not at 80.
    words.Rights = QString(50, QLatin1Char('r')) + QLatin1Char(' ') + QString(50, QLatin1Char('s'));
    // Line ends in the text count as well: of ten short lines eight stay, and the ellipsis follows
    // the eighth.
    words.Date = QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
    const std::string wordsHint =
        "Имя файла: a.wv;\nПуть к файлу: /w/a.wv;\nДата создания: 1\n2\n3\n4\n5\n6\n7\n8…;\n"
        "Авторские права: " +
        std::string(50, 'r') + "\n" + std::string(50, 's') + ";";
    const struct {
        SWaveFormFile record;
        std::string hint;
    } cases[] = {
        {plain, "Имя файла: a.wv;\nПуть к файлу: /w/a.wv;\nРазмер: 1000;\nЧастота дискретизации: 100000000 "
                "Гц;\nМаркеры: -;"},
        {commented, "Имя файла: a.wv;\nПуть к файлу: /w/a.wv;\nКомментарий: тон;\nАвторские права: (c);\n"
                    "Размер: 1000;\nЧастота дискретизации: 100000000 Гц;\nМасштабирование: 0,5;\n"
                    "Мощность сигнала: 3;\nНесущая частота: 2500000000 Гц;\nМаркеры: M1|M2;"},
        {sequence, "Имя файла: s.seq;\nПуть к файлу: /w/s.seq;\nДата создания: 2026-01-02;10:00;\nФайлы:\n"
                   "/w/a.wv;\n/w/b.wv;"},
        {emptySequence, "Имя файла: s.seq;\nПуть к файлу: /w/s.seq;\nДата создания: 2026-01-02;10:00;"},
        {bin, "Имя файла: b.bin;\nПуть к файлу: /w/b.bin;"},
        {huge, hugeHint},
        {words, wordsHint},
    };
    for (const auto& c : cases) {
        SWaveFormFile r = c.record;
        // Filled beforehand, so a description added to the old one, or not written at all, would
        // be noticed.
        r.Hint = QStringLiteral("old");
        MakeWaveFormFileHint(r);
        EXPECT_EQ(r.Hint, QString::fromStdString(c.hint));
    }
    Torvel::UseSystemNumberFormat();
}

} // namespace
