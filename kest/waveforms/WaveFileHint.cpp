#include "waveforms/WaveFileHint.h"

#include "core/Translate.h"
#include "text/NumberText.h"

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
        line("Дата создания", record.Date);
    if (!record.Comment.isEmpty())
        line("Комментарий", record.Comment);
    if (!record.Rights.isEmpty())
        line("Авторские права", record.Rights);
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
