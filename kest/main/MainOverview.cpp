// The parameter overview: eighteen rows that say the current settings in words.
#include "main/Main.h"

#include "controls/KelComboBox.h"
#include "controls/KelListView.h"
#include "core/Translate.h"
#include "device/SCPIDevice.h"
#include "entry/KelNumEdit.h"
#include "text/NumberText.h"

#include <cmath>

// Builds and refreshes a table of captions and values spread over two lists. InitParamsView has to
// fill the rows first. After that UpdateParamsView asks ParamsViewText for one row's text and
// writes it into the value column, and RefreshParamsView does this for each row present. The text
// comes mainly from CurrentSettings, but list controls lend their item names, and a few rows read
// an editor's text or a control's enabled state. The helpers at the top group digits and guard
// list lookups.
QString GetStringsItem(const QStringList& list, int index) {
    return index >= 0 && index < list.size() ? list[index] : QString();
}

namespace {

QString SpaceGroups(QString grouped) {
    // A separator that is already some kind of space stays. Another one, such as a comma, becomes
    // a no-break space, so "1,234,567" reads "1 234 567" and cannot wrap in the middle.
    const QChar separator = Torvel::GetNumberFormat().thousandSeparator;
    if (!separator.isSpace())
        grouped.replace(separator, QChar(0x00A0));
    return grouped;
}

} // namespace

QString WindowGroupedNumber(double value) {
    return SpaceGroups(AddSep(value));
}

QString WindowGroupedNumber(const QString& number, bool dropZeros) {
    return SpaceGroups(AddSep(number, dropZeros));
}

namespace {

// The order has to match the row constants, because InitParamsView takes the caption by row number
// and ParamsViewText switches on the same number.
const char* const kCaptions[] = {
    "Количество точек",     "Шаг по частоте",      "Шаг по мощности",      "Момент запуска",
    "Время удержания",      "Знач. аттенюатора",   "Ограничение мощности", "Режим работы АРМ",
    "Полоса АРМ",           "Синхровыход",         "Инверт. синхровход",   "Инверт. синхровыход",
    "Длит. синхросигнала",  "Внешний ОГ",          "Частота внешнего ОГ",  "Импульсная модуляция",
    "Аналоговая модуляция", "Векторная модуляция",
};

// Doubles as a marker: the attenuator row compares with it to tell that the lookup failed.
const QString kNone = QStringLiteral("---");

// Item `index` of a list; a stored index outside the list (a hand-edited or
// foreign profile) shows "---" rather than reading past it.
QString Item(const TKelComboBox* list, int index) {
    return index >= 0 && index < list->Items().size() ? list->Items()[index] : kNone;
}

QString OnOff(bool on) {
    return on ? _("Включен") : _("Отключен");
}

QString EditorText(TKelNumEdit* e) {
    return e->GetText() + QLatin1Char(' ') + e->GetCurentUnit();
}

} // namespace

void TMain::InitParamsView() {
    ParamsLV1->Clear();
    ParamsLV2->Clear();
    // Rows up to and including prALCBandwidth go to the first list and the rest to the second.
    // UpdateParamsView finds them again with row - prSyncOut, so prSyncOut has to follow
    // prALCBandwidth directly.
    for (int row = 0; row < kParamsRows; ++row)
        (row <= prALCBandwidth ? ParamsLV1 : ParamsLV2)
            ->AddItem(Torvel::Translate("Kest", kCaptions[row]), {QString()});
}

QString TMain::ParamsViewText(int row) const {
    // A lost link leaves the settings unknown: the generator may hold none
    // of them, or be gone.
    if (FRestricted || !FConnected || (FDevice && FDevice->IsConnectionLost()))
        return kNone;
    const SProfile& s = CurrentSettings;
    switch (row) {
    case prPoints:
        // The count as a number is written plainly ("2001"), as the points
        // editors show it; only the step's and the memory's digits group.
        if (s.Mode == 1 || s.Mode == 3 || s.Mode == 4)
            return Torvel::FloatToStr(s.FreqPoints);
        if (s.Mode == 2)
            return Torvel::FloatToStr(s.PowPoints);
        return kNone;
    case prFreqStep: {
        if ((s.Mode != 1 && s.Mode != 3) || s.FreqSpacing != 0)
            return kNone;
        // N points span N - 1 intervals; a single point would divide by zero, so it counts as one
        // interval. From 1000000 to 2000000 with 4 points, 1000000 / 3 is cut to 333333.
        double n = s.FreqPoints - 1;
        if (n == 0)
            n = 1;
        double step = std::trunc((s.FreqStop - s.FreqStart) / n); // whole hertz
        if (step == 0 && s.FreqStart != s.FreqStop)
            step = 0.001;
        return WindowGroupedNumber(Torvel::FormatFloat(QStringLiteral("0.###"), step), false) + _(" Гц");
    }
    case prPowStep: {
        if (s.Mode != 2 && s.Mode != 3)
            return kNone;
        // In mode 3 the power moves along the frequency points, so their count sets the step; in
        // mode 2 the power has its own count.
        double n = (s.Mode == 3 ? s.FreqPoints : s.PowPoints) - 1;
        if (n == 0)
            n = 1;
        double step = (s.PowStop - s.PowStart) / n;
        // A step too small for three decimals still shows as 0.001 with its direction kept: 0 to
        // -0.005 over 11 points gives -0.0005, shown as -0.001.
        if (std::fabs(step) < 0.001 && s.PowStart != s.PowStop)
            step = std::copysign(0.001, step);
        return Torvel::FormatFloat(QStringLiteral("0.###"), step) + _(" дБ");
    }
    case prRunMode:
        return RunModeCB->GetEnabled() ? Item(RunModeCB, s.RunMode) : kNone;
    case prDwell:
        return DwellEdit->GetEnabled() ? EditorText(DwellEdit) : kNone;
    case prAttenuator: {
        const QString item = Item(PwrAttenuatorCB, s.AttenuatorIndex);
        return item == kNone ? _("Не задано") : item;
    }
    case prPowerLimit:
        return s.PowLimitOn ? EditorText(PowLimit) : _("Не задано");
    case prALCMode:
        return Item(ALCModeCB, s.ALCMode);
    case prALCBandwidth:
        return Item(ALCBandwidthCB, s.ALCBandwidth);
    case prSyncOut:
        return Item(SyncOutModeCB, s.SyncOutMode);
    case prSyncInInverted:
        return OnOff(s.SyncInInv);
    case prSyncOutInverted:
        return OnOff(s.SyncOutInv);
    case prSyncTime:
        return EditorText(SyncTimeEdit);
    case prExtReference:
        return OnOff(s.ExtRefGen);
    case prExtReferenceFreq:
        // A negative index counts as the first item, while one past the end still gives "---".
        return Item(RGFreqCB, s.RefFreqIndex < 0 ? 0 : s.RefFreqIndex);
    case prPulseModulation:
        return Item(PMModeCB, s.PulseMode);
    case prAnalogModulation: {
        // The last kind that is on wins: with both AmEnabled and FmEnabled set, kind ends as 1.
        // The numbers are item positions in AnalogModTypeCB.
        int kind = -1;
        if (s.AmEnabled)
            kind = 0;
        if (s.FmEnabled)
            kind = 1;
        if (s.PhmEnabled)
            kind = 2;
        return kind < 0 ? _("Выключена") : Item(AnalogModTypeCB, kind);
    }
    case prVectorModulation:
        return Item(SGSourceCB, s.SGSource);
    default:
        return kNone;
    }
}

void TMain::UpdateParamsView(int row) {
    // A row not filled yet is ignored, so a call between creating the lists and InitParamsView
    // does nothing.
    if (row < 0 || row >= kParamsRows || !ParamsLV1 || ParamsLV1->ItemCount() + ParamsLV2->ItemCount() <= row)
        return;
    TKelListView* list = row <= prALCBandwidth ? ParamsLV1 : ParamsLV2;
    list->Item(row <= prALCBandwidth ? row : row - prSyncOut)->setText(1, ParamsViewText(row));
}

void TMain::RefreshParamsView() {
    if (!ParamsLV1 || !ParamsLV2)
        return;
    const int rows = ParamsLV1->ItemCount() + ParamsLV2->ItemCount();
    for (int row = 0; row < rows; ++row)
        UpdateParamsView(row);
}
