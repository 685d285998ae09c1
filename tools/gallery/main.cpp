// Control gallery: the package's controls in the dark and the light theme.
//   gallery [--screenshot FILE]
#include "GallerySections.h"

#include "buttons/KelButton.h"
#include "controls/KelShader.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

namespace {

// One column of the gallery on a gradient panel, styled as `theme`.
QWidget* ThemeColumn(QWidget* parent, EKelTheme theme, const QString& title) {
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

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption shot("screenshot", "Write a PNG of the gallery to FILE and quit.", "FILE");
    parser.addOption(shot);
    parser.process(app);

    QWidget window;
    window.setWindowTitle("Controls gallery");
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ThemeColumn(&window, ktDark, QStringLiteral("Тёмная тема")));
    layout->addWidget(ThemeColumn(&window, ktLight, QStringLiteral("Светлая тема")));
    window.resize(1100, 460);
    window.show();

    if (parser.isSet(shot)) {
        const QString file = parser.value(shot);
        QTimer::singleShot(300, &window, [&] {
            // Sections that grew after the first layout get their room.
            window.resize(window.size().expandedTo(window.minimumSizeHint()));
            QApplication::processEvents();
            const bool ok = window.grab().save(file, "PNG");
            if (!ok)
                std::fprintf(stderr, "gallery: cannot write %s\n", qPrintable(file));
            app.exit(ok ? 0 : 1);
        });
    }
    return app.exec();
}
