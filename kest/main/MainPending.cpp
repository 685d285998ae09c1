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
