// Operations of the profile list, the list sweep, the waveform catalogue and
// the program settings that the shell and the panel refresh call. Each does
// the least the shell relies on; their owners fill them in.
#include "main/Main.h"

#include "buttons/KelButton.h"
#include "controls/KelImageList.h"
#include "controls/KelLabel.h"
#include "controls/KelListView.h"
#include "panels/KelControlPanel.h"
#include "text/NumberText.h"
#include "theme/KelStyleManager.h"

#include <QAction>
#include <QSettings>

void TMain::ResetAppliedProfile() {
    if (FAppliedProfile < 0 || FProfiles.empty())
        return;
    FAppliedProfile = -1;
    FillProfileListView();
}

void TMain::ClearProfileList() {
    FProfiles.clear();
    ProfLV->Clear();
    ProfLVSelectItem(nullptr, false);
}

void TMain::SetListRow(int row, const SListPoint& segment) {
    if (row < 0 || row >= ListLV->ItemCount()) {
        ListLV->AddItem(QString());
        row = ListLV->ItemCount() - 1;
    }
    QTreeWidgetItem* item = ListLV->Item(row);
    item->setText(0, QString::number(row + 1));
    item->setText(1,
                  DoubleToText(segment.StartFreq) + QStringLiteral(" - ") + DoubleToText(segment.StopFreq));
    item->setText(2, DoubleToText(segment.StartPow) + QStringLiteral(" - ") + DoubleToText(segment.StopPow));
    item->setText(3, QString::number(segment.Points));
    ListLV->SetChecked(row, segment.Used != 0);
}

void TMain::ListLVSelectItem(QTreeWidgetItem* item, bool selected) {
    const bool on = item && selected && !FControlsDisabled;
    for (QAction* a : {EditLineAction, DeleteLineAction, UpLineAction, DownLineAction})
        a->setEnabled(on);
}

void TMain::LoadSettingsFromRegistry() {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Torvel"),
                       QStringLiteral("Kest"));
    settings.beginGroup(QStringLiteral("Settings"));
    FSettings.DataDirectory =
        settings.value(QStringLiteral("DataDirectory"), FSettings.DataDirectory).toString();
    bool ok = false;
    const int theme = settings.value(QStringLiteral("KestTheme"), FSettings.KestTheme).toInt(&ok);
    if (ok)
        FSettings.KestTheme = theme;
    FSettings.CarrierFreqNotification =
        settings.value(QStringLiteral("CarrierFreqNotification"), FSettings.CarrierFreqNotification).toBool();
}

void TMain::ApplyTheme(int theme) {
    FSettings.KestTheme = theme;
    SetKelTheme(static_cast<EKelTheme>(theme));
    UpdateStyleManagerTheme();
    const bool dark = theme == ktDark;
    DarkThemeMI->setChecked(dark);
    LightThemeMI->setChecked(!dark);
    for (TKelButton* b : FButtons)
        b->SetImageList(dark ? ListsBIL : ListsIL);
    ControlPS->SetImageList(dark ? PanelImageListB : PanelImageList);
    ControlPS->SetComponentStyle(MainAppStyler->Style());
    MainPanel->SetComponentStyle(MainAppStyler->Style());
    SideControlPanel->SetComponentStyle(MainAppStyler->Style());
    ApplyLabelTheme();
    UpdateIndicatorImages();
}

void TMain::ApplyLabelTheme() {
    EKelTheme theme = ktDark;
    GetCurrentKelTheme(theme);
    const bool dark = theme == ktDark;
    for (TKelLabel* label : {F0Label, F1Label, F2Label, P0Label, P1Label, P2Label}) {
        label->SetMainColor(dark ? 6513507 : 9367264);
        label->SetDisableColor(dark ? 9934743 : clBtnFace);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, TColorToQColor(dark ? 2018224 : clWindowText));
        label->setPalette(pal);
    }
    SThemeColorSet set;
    if (GetThemeColorSet(set) == 0)
        for (TKelListView* lv : {ParamsLV1, ParamsLV2, ProfLV, ListLV})
            lv->SetColorSet(set);
}
