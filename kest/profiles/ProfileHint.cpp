/*
 * Turns a profile's settings into a multi-line text for the operator, one topic to a line with
 * indented detail lines below the modulation and correction topics. MakeProfileHintText runs
 * through the settings in a fixed order and appends to one string; the block helpers in the
 * anonymous namespace add analog, pulse, vector and correction details to that same string. Choice
 * indexes become words through ProfileHintItem and the caller's lists, while numbers are scaled
 * here from stored units to shown ones. Nothing is kept between calls, and the profile is only
 * read.
 */
#include "profiles/ProfileHint.h"

#include "core/Translate.h"
#include "text/NumberText.h"

namespace {

QString HintNumber(double value) {
    return Torvel::FloatToStr(value);
}

// Line breaks go before a piece of text, not after it, so the hint neither starts nor ends with an
// empty line. A new topic uses kHintLine, a detail of the topic above it kHintIndent.
const QString kHintLine = QStringLiteral("\n");
const QString kHintIndent = QStringLiteral("\n    ");
const QString kHintRange = QStringLiteral(" \u2026 ");

// "<caption>: " with the caption translated.
QString HintCaption(const char* caption) {
    // The colon and blank are added after translation, so the lookup key is the bare caption.
    return _(caption) + QStringLiteral(": ");
}

// Goes by the three enable flags, not by AnalogModType: with AM and PM both on, both are listed,
// and with all three off nothing is added.
void AppendAnalogBlock(QString& hint, const SProfile& p, const SProfileHintLists& l) {
    struct Kind {
        bool on;
        int shape;
        double frequency, duty;
    };
    // The row order is fixed: k is also the index into the AnalogModType item texts (0 AM, 1 FM, 2
    // PM) and picks the depth or deviation branch below.
    const Kind kinds[] = {{p.AmEnabled, p.AmShape, p.AmFreq, p.AmDuty},
                          {p.FmEnabled, p.FmShape, p.FmFreq, p.FmDuty},
                          {p.PhmEnabled, p.PhmShape, p.PhmFreq, p.PhmDuty}};
    for (int k = 0; k < 3; ++k) {
        if (!kinds[k].on)
            continue;
        hint += kHintLine + HintCaption("Тип аналоговой модуляции") + ProfileHintItem(l.AnalogModType, k) +
                QStringLiteral("; ");
        // Only the FM deviation is scaled, from Hz to MHz: 2500000 is shown as 2.5. PhmDevDeg
        // picks just the unit word; the phase value is printed as stored, with no conversion
        // between degrees and radians.
        if (k == 0)
            hint +=
                HintCaption("Глубина амплитудной модуляции") + HintNumber(p.AmDepth) + QStringLiteral(" %;");
        else if (k == 1)
            hint += HintCaption("Девиация частоты") + HintNumber(p.FmDev * 0.000001) + QLatin1Char(' ') +
                    _("МГц") + QLatin1Char(';');
        else
            hint += HintCaption("Девиация фазы") + HintNumber(p.PhmDev) + QLatin1Char(' ') +
                    (p.PhmDevDeg ? _("°") : _("рад")) + QLatin1Char(';');
        hint += kHintIndent + HintCaption("Модулирующий сигнал") +
                ProfileHintItem(l.AnalogModSignalType, kinds[k].shape) + QStringLiteral("; ");
        hint += kHintIndent + HintCaption("Частота модулирующего сигнала") +
                HintNumber(kinds[k].frequency * 0.000001) + QLatin1Char(' ') + _("МГц") +
                QStringLiteral("; ");
        hint += kHintIndent + HintCaption("Коэффициент заполнения") + HintNumber(kinds[k].duty) +
                QStringLiteral(" %;");
    }
}

// The caller leaves this out for mode 0. A mode outside 1 to 3 still gets its heading line, but no
// details.
void AppendPulseBlock(QString& hint, const SProfile& p, const SProfileHintLists& l) {
    hint += kHintLine + HintCaption("Импульсная модуляция") + ProfileHintItem(l.PMMode, p.PulseMode) +
            QLatin1Char(';');
    // Times are stored in seconds and shown in microseconds, so a PulseTau of 0.000002 is shown as
    // 2.
    if (p.PulseMode == 1)
        hint += kHintIndent + HintCaption("Длительность импульса") + HintNumber(p.PulseTau * 1000000) +
                QLatin1Char(' ') + _("мкс") + QStringLiteral("; ") + HintCaption("Скважность") +
                HintNumber(p.PulseQ) + QStringLiteral("; ") + HintCaption("Период повторения импульса") +
                HintNumber(p.PulsePeriod * 1000000) + QLatin1Char(' ') + _("мкс") + QLatin1Char(';');
    else if (p.PulseMode == 2)
        hint += kHintIndent + HintCaption("Период повторения пачки импульсов") +
                HintNumber(p.PacketPeriod * 1000000) + QLatin1Char(' ') + _("мкс") + QLatin1Char(';');
    else if (p.PulseMode == 3)
        hint += kHintIndent + HintCaption("Инверсия внешнего источника модуляции") +
                (p.PulseExtInv ? _("включена") : _("выключена")) + QLatin1Char(';');
}

// The conditions overlap because source 3 uses the catalogue and the external inputs together: it
// gets the start and sample rate lines as well as the input offset and crest factor lines, but not
// the external output line, which needs source 1.
void AppendVectorBlock(QString& hint, const SProfile& p, const SProfileHintLists& l) {
    hint += kHintLine + HintCaption("Режим работы векторной модуляции") +
            ProfileHintItem(l.SGSource, p.SGSource) + QLatin1Char(';');
    if (p.SGSource == 1 || p.SGSource == 3)
        hint += kHintIndent + HintCaption("Режим запуска") + ProfileHintItem(l.SGMode, p.SGMode) +
                QStringLiteral("; ") + HintCaption("Момент запуска") +
                ProfileHintItem(l.SGRunMode, p.SGRunMode) + QLatin1Char(';') + kHintIndent +
                HintCaption("Частота дискретизации") + HintNumber(p.SGSampleRate * 0.000001) +
                QLatin1Char(' ') + _("МГц") + QLatin1Char(';');
    // The level is multiplied from volts to millivolts (2 gives 2000), while the offset beside it
    // stays in volts.
    if (p.SGSource == 1 && p.SGExtOutEnabled)
        hint += kHintIndent + HintCaption("Внешний выход I/Q") + HintNumber(p.SGExtOutLevel * 1000) +
                QLatin1Char(' ') + _("мВ") + QStringLiteral("; ") + HintCaption("Постоянное смещение") +
                HintNumber(p.SGExtOutOffset) + QLatin1Char(' ') + _("В") + QLatin1Char(';');
    if (p.SGSource == 2 || p.SGSource == 3)
        hint += kHintIndent + HintCaption("Постоянное смещение на I/Q входах") + HintNumber(p.SGExtIOffset) +
                QLatin1Char(' ') + _("B") + QLatin1Char('/') + HintNumber(p.SGExtQOffset) + QLatin1Char(' ') +
                _("B") + QLatin1Char(';') + kHintIndent + HintCaption("Пик-фактор") +
                HintNumber(p.SGCrestFactor) + QLatin1Char(' ') + _("дБ") + QLatin1Char(';');
}

// Relies on the caller having tested IQDigCorr: the heading says "on" without looking at the flag.
void AppendCorrectionBlock(QString& hint, const SProfile& p, const SProfileHintLists& l) {
    hint += kHintLine + HintCaption("Цифровая коррекция") + _("включена") + QLatin1Char(';');
    // PhaseUnit is joined straight to the number, so a blank between them has to come from that
    // text itself.
    hint += kHintIndent + HintCaption("Баланс усиления") + HintNumber(p.IQGainBal) + QLatin1Char(' ') +
            _("дБ") + QStringLiteral("; ") + HintCaption("Баланс фазы") + HintNumber(p.IQPhaseBal) +
            l.PhaseUnit + QLatin1Char(';');
    // The delays are kept in seconds and shown in picoseconds.
    hint += kHintIndent + HintCaption("Задержка между каналами") + HintNumber(p.IQChanSignalDelay * 1e12) +
            QLatin1Char(' ') + _("пс") + QStringLiteral("; ") + HintCaption("Задержка сигнала") +
            HintNumber(p.IQSignalDelay * 1e12) + QLatin1Char(' ') + _("пс") + QStringLiteral("; ");
    hint += kHintIndent + HintCaption("Постоянное смещение в I/Q каналах") + HintNumber(p.IQChanIOffset) +
            QLatin1Char(' ') + _("%") + QLatin1Char('/') + HintNumber(p.IQChanQOffset) + QLatin1Char(' ') +
            _("%") + QLatin1Char(';');
    // Continues the current line instead of starting one, hence the leading blank. This offset is
    // shown in Hz, unlike the other frequencies, which are scaled to MHz.
    if (p.IQFreqOffsetOn)
        hint += QLatin1Char(' ') + HintCaption("Cмещение I/Q каналов по частоте") +
                HintNumber(p.IQFreqOffset) + QLatin1Char(' ') + _("Гц") + QLatin1Char(';');
    if (p.IQChanQInv)
        hint += kHintIndent + HintCaption("Инверсия Q канала") + _("инвертирован") + QLatin1Char(';');
    // The noise flag may stay set while the source is off or external; it is reported only for the
    // sources that include the catalogue.
    if ((p.SGSource == 1 || p.SGSource == 3) && p.IQWhiteNoiseOn)
        hint += QLatin1Char(' ') + HintCaption("Аддитивный белый гауссовский шум") +
                HintNumber(p.IQWhiteNoiseSNRel) + QLatin1Char(' ') + _("дБ") + QLatin1Char(';');
}

} // namespace

// The range check matters because the profile list reader bounds AnalogModType but stores the
// other choice indexes as read. With a list of four items, index 3 gives the last text and index 4
// gives "4"; an empty list gives the number for every index.
QString ProfileHintItem(const QStringList& items, int index) {
    if (index < 0 || index >= items.size())
        return QString::number(index);
    return items[index];
}

QString MakeProfileHintText(const SProfile& p, const SProfileHintLists& l) {
    const int mode = p.Mode;
    QString hint = HintCaption("Режим работы") + ProfileHintItem(l.Mode, mode) + QLatin1Char(';');
    // Trigger, start moment and dwell are left out in fixed mode. The start moment line stays open
    // until the inversion suffix is decided, so its semicolon is added last.
    if (mode != 0) {
        hint += kHintLine + HintCaption("Режим запуска") + ProfileHintItem(l.TriggerMode, p.TriggerMode) +
                QLatin1Char(';');
        hint += kHintLine + HintCaption("Момент запуска") + ProfileHintItem(l.RunMode, p.RunMode);
        if (p.TriggerMode == 1 && p.SyncInInv)
            hint += _("/инв");
        hint += QLatin1Char(';');
        hint += kHintLine + HintCaption("Время удержания точки") + HintNumber(p.Dwell * 1000000) +
                QLatin1Char(' ') + _("мкс") + QLatin1Char(';');
    }
    // The four mode tests from here on pair up: mode 2 gives a fixed frequency and a power range,
    // mode 1 the reverse, mode 3 two ranges. Mode 4 matches none of them, so a list sweep shows
    // neither frequency nor power here.
    if (mode == 0 || mode == 2)
        hint += kHintLine + HintCaption("Частота") + HintNumber(p.FreqFix * 0.000001) + QLatin1Char(' ') +
                _("МГц") + QLatin1Char(';');
    if (mode == 1 || mode == 3) {
        hint += kHintLine + HintCaption("Частота") + HintNumber(p.FreqStart * 0.000001) + kHintRange +
                HintNumber(p.FreqStop * 0.000001) + QLatin1Char(' ') + _("МГц") + QStringLiteral("; ") +
                HintCaption("Количество точек") + HintNumber(p.FreqPoints) + QLatin1Char(';');
        hint += kHintLine + HintCaption("Тип развертки") +
                (p.FreqSpacing != 0 ? _("Логарифмический") : _("Линейный")) + QLatin1Char(';');
    }
    if (mode == 0 || mode == 1)
        hint += kHintLine + HintCaption("Мощность") + HintNumber(p.PowFix) + QLatin1Char(' ') + _("дБм") +
                QLatin1Char(';');
    if (mode == 2 || mode == 3)
        hint += kHintLine + HintCaption("Мощность") + HintNumber(p.PowStart) + kHintRange +
                HintNumber(p.PowStop) + QLatin1Char(' ') + _("дБм") + QStringLiteral("; ") +
                HintCaption("Количество точек") + HintNumber(p.PowPoints) + QLatin1Char(';');
    if (p.PowLimitOn)
        hint += kHintLine + HintCaption("Уровень максимальной мощности") + HintNumber(p.PowLimit) +
                QLatin1Char(' ') + _("дБм") + QLatin1Char(';');
    // Index 0 is automatic; above it each step is 10 dB starting from 0, so 1 gives 0 dB and 4
    // gives 30 dB. The product is formed in long long because a large index from a file would
    // overflow int.
    hint += kHintLine + HintCaption("Значение электромеханического аттенюатора") +
            (p.AttenuatorIndex == 0 ? _("Авто")
                                    : QString::number(static_cast<long long>(p.AttenuatorIndex) * 10 - 10) +
                                          QLatin1Char(' ') + _("дБ")) +
            QLatin1Char(';');
    hint += kHintLine + HintCaption("Режим работы АРМ") + ProfileHintItem(l.ALCMode, p.ALCMode) +
            QStringLiteral("; ") + HintCaption("Режим оптимизации АРМ") +
            ProfileHintItem(l.ALCOptimize, p.ALCOptimize) + QStringLiteral("; ") + HintCaption("Полоса АРМ") +
            ProfileHintItem(l.ALCBandwidth, p.ALCBandwidth) + QLatin1Char(';');
    // Zero and negative modes both leave the line out.
    if (p.SyncOutMode > 0) {
        hint += kHintLine + HintCaption("Режим синхровыхода") +
                ProfileHintItem(l.SyncOutMode, p.SyncOutMode) + QLatin1Char('/') +
                HintNumber(p.SyncTime * 1000000) + QLatin1Char(' ') + _("мкс");
        if (p.SyncOutInv)
            hint += _("/инв");
        hint += QLatin1Char(';');
    }
    if (p.AuxSyncOutMode > 0) {
        hint += kHintLine + HintCaption("Режим дополнительного синхровыхода") +
                ProfileHintItem(l.AuxSyncOutMode, p.AuxSyncOutMode);
        if (p.AuxSyncOutInv)
            hint += _("/инв");
        hint += QLatin1Char(';');
    }
    if (p.ExtRefGen)
        hint += kHintLine + HintCaption("Внешний опорный генератор") +
                ProfileHintItem(l.RGFreq, p.RefFreqIndex) + QLatin1Char(';');
    // Independent of ExtRefGen, so a profile with an external reference and a non-zero tune value
    // shows both lines.
    if (p.RefTune != 0)
        hint += kHintLine + HintCaption("Подстройка внутреннего ОГ") + QString::number(p.RefTune) +
                QLatin1Char(';');
    // Called without a condition since it tests its own flags; the three blocks after it depend on
    // the tests made here. The correction block does not depend on SGSource and can appear with
    // the vector source off.
    AppendAnalogBlock(hint, p, l);
    if (p.PulseMode != 0)
        AppendPulseBlock(hint, p, l);
    if (p.SGSource != 0)
        AppendVectorBlock(hint, p, l);
    if (p.IQDigCorr)
        AppendCorrectionBlock(hint, p, l);
    return hint;
}
