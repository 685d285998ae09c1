#include "waveforms/WaveFileHint.h"

#include "core/Translate.h"
#include "text/NumberText.h"

namespace {

// A text of the file (its comment, rights, date) as the tool tip shows it:
// lines of at most kWidth characters, broken at the last blank within them
// where there is one, and no more than kLines of them, cut with "…". A
// header of a megabyte would otherwise make a tip far wider or taller than
// the screen.
QString HintText(const QString& text) {
    constexpr qsizetype kWidth = 80;
    constexpr int kLines = 8;
    QString shown;
    int lines = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        if (lines == kLines)
            return shown + QChar(0x2026);
        if (lines > 0)
            shown += QLatin1Char('\n');
        ++lines;
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), at);
        const qsizetype end = lineEnd < 0 ? text.size() : lineEnd;
        if (end - at <= kWidth) {
            shown += text.mid(at, end - at);
            at = end + 1;
            continue;
        }
        qsizetype cut = text.lastIndexOf(QLatin1Char(' '), at + kWidth);
        if (cut <= at)
            cut = at + kWidth;
        shown += text.mid(at, cut - at);
        at = text[cut] == QLatin1Char(' ') ? cut + 1 : cut;
    }
    return shown;
}

} // namespace

void MakeWaveFormFileHint(SWaveFormFile& record) {
    QString hint;
    const auto line = [&hint](const char* caption, const QString& value) {
        if (!hint.isEmpty())
            hint += QLatin1Char('\n');
        hint += _(caption) + QStringLiteral(": ") + value + QLatin1Char(';');
    };
    line("Имя файла", record.Name);
    line("Путь к файлу", record.Path);
    if (!record.Date.isEmpty())
        line("Дата создания", HintText(record.Date));
    if (!record.Comment.isEmpty())
        line("Комментарий", HintText(record.Comment));
    if (!record.Rights.isEmpty())
        line("Авторские права", HintText(record.Rights));
    if (record.Type == wftSeq && !record.Files.empty()) {
        hint += QLatin1Char('\n') + _("Файлы") + QLatin1Char(':');
        for (const SFileInSeq& member : record.Files)
            hint += QLatin1Char('\n') + member.FileName + QLatin1Char(';');
    }
    if (record.Type == wftWv || record.Type == wftTwv) {
        line("Размер", QString::number(record.Samples));
        line("Частота дискретизации", Torvel::FloatToStr(record.Clock) + QLatin1Char(' ') + _("Гц"));
        if (record.Scaling != 0)
            line("Масштабирование", Torvel::FloatToStr(record.Scaling));
        if (record.Rms != 0)
            line("Мощность сигнала", Torvel::FloatToStr(record.Rms));
        if (record.Frequency != 0)
            line("Несущая частота", Torvel::FloatToStr(record.Frequency) + QLatin1Char(' ') + _("Гц"));
        line("Маркеры", record.MarkerNames);
    }
    record.Hint = hint;
}
