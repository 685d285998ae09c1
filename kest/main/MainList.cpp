// The list page: expanding the ticked segments, loading them into the
// generator in list mode, the point-count label and its blinking warning.
#include "main/Main.h"

#include "controls/KelListView.h"
#include "core/KelMessageBox.h"
#include "core/Translate.h"
#include "device/SCPIDevice.h"
#include "gui/KelColor.h"
#include "list/ListPoints.h"
#include "text/NumberText.h"

#include <QLabel>
#include <QTimer>
#include <cmath>

namespace {

QColor ListLabelColor(const QLabel* label) {
    return label->palette().color(QPalette::WindowText);
}

void SetListLabelColor(QLabel* label, const QColor& color) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
}

} // namespace

bool TMain::BuildListPoints() {
    if (!FDevice || !FDevice->IsConnected())
        return false;
    return KestList::BuildListPoints(
        FListSegments, FMaxListPoints, FMinPower, [this](double v) { return ClampToPowerLimit(v); },
        FListFrequencies, FListPowers);
}

void TMain::SendListSweep(bool quiet) {
    if (FListViewFilling)
        return;
    const bool limited = BuildListPoints();
    if (FListFrequencies.empty() && FDevice->GetRFOutputState()) {
        // The explicit off: a toggle would switch the output on again when
        // the window's idea of it is stale.
        SwitchRFOutputOff();
        if (!quiet)
            KelMessageBox(this, _("Список пуст"), _("Ошибка"), MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
        return;
    }
    if (limited && !quiet)
        KelMessageBox(this,
                      _("Прибор не поддерживает списки с количеством точек больше ") +
                          QString::number(KestList::ListDoubleToInt(FMaxListPoints)) + QLatin1Char('\n') +
                          _("Список будет ограничен."),
                      _("Ошибка"), MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
    if (Taken(FDevice->LoadList(FListFrequencies, FListPowers))) {
        FListSegmentsHeld = FListSegments;
    } else if (FDevice && FDevice->IsConnected() && !FDevice->IsConnectionLost() && FListSegmentsHeld &&
               *FListSegmentsHeld != FListSegments) {
        // The refusal has been told. The table goes back to the list the
        // instrument held, which goes out again whole: a refused power list
        // leaves the new frequencies beside the old powers.
        FListSegments = *FListSegmentsHeld;
        RefillListView();
        UpdateListPointsLabel();
        (void)BuildListPoints(); // the held list was cut to the maximum as it went out before
        (void)Taken(FDevice->LoadList(FListFrequencies, FListPowers));
    }
    SetStepProgressMax(int(FListFrequencies.size()));
    for (int row : {prPoints, prFreqStep, prPowStep})
        UpdateParamsView(row);
}

void TMain::UpdateListPointsLabel() {
    const auto total = KestList::RequestedListPoints(FListSegments);
    SelListPointsLabel->setText(DoubleToText(double(total)) + QStringLiteral(" (") + _("макс.") +
                                QLatin1Char(' ') + DoubleToText(FMaxListPoints) + QLatin1Char(')'));
    if (double(total) > FMaxListPoints) {
        SetListLabelColor(SelListPointsLabel, FListWarnColour);
        ListWarnTimer->start();
    } else {
        SetListLabelColor(SelListPointsLabel, ListLabelColor(SelListPointsCapLabel));
        ListWarnTimer->stop();
    }
}

void TMain::ListWarnTimerTimer(QObject*) {
    if (++FListWarnCount < 7) {
        const QColor red = FListWarnColour;
        SetListLabelColor(SelListPointsLabel, ListLabelColor(SelListPointsLabel) == red
                                                  ? ListLabelColor(SelListPointsCapLabel)
                                                  : red);
    } else {
        FListWarnCount = 0;
        ListWarnTimer->stop();
    }
}

void TMain::ClearList() {
    FListSegments.clear();
    FListSegmentsHeld.reset();
    ListLV->Clear();
    ListLVSelectItem(nullptr, false);
    UpdateListPointsLabel();
}
