// One column of the gallery: every section on a gradient panel in one theme.
#include "GallerySections.h"

#include "buttons/KelButton.h"
#include "theme/KelShader.h"
#include "theme/KelStylers.h"

#include <QLabel>
#include <QVBoxLayout>

QWidget* GalleryColumn(QWidget* parent, EKelTheme theme, const QString& title) {
    auto* panel = new TKelShader(parent);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->setSpacing(8);
    auto* heading = new QLabel(title, panel);
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSize(11);
    heading->setFont(f);
    layout->addWidget(heading);
    AddButtonsAndSwitchesSection(panel);
    AddChoiceAndGroupSection(panel);
    AddPanelsAndListsSection(panel);
    AddValueEntrySection(panel);
    AddStatusTraceXmlSection(panel);
    AddThemedAndParamsSection(panel);
    AddMatrixAndWizardSection(panel);
    layout->addStretch();

    // Each column has its own stylers so both themes show at once.
    auto* app = new TKelAppStyler(panel, KelThemeStyle(theme));
    auto* styler = new TKelFormStyler(panel);
    styler->SetAppStyle(app);
    styler->ApplyStyle();
    panel->SetComponentStyle(app->Style());
    panel->SetShaderType(stPanel);
    if (auto* latch = panel->findChild<TKelButton*>(QStringLiteral("latch")))
        latch->SetPressedState(true);
    return panel;
}
