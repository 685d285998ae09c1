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
