// The main window connected to an in-process simulated generator, with the
// periodic pulse and amplitude modulation (or, with --vector, the waveform
// player, which excludes analog modulation) switched on through their
// handlers, the matching side panel open.
//   main_shot [--vector] [--screenshot FILE]
#include "SimServer.h"
#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "core/PromptScript.h"
#include "main/Main.h"
#include "panels/KelControlPanel.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QTemporaryDir home; // no per-user files of the operator touched
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("screenshot"), QStringLiteral("PNG to write"), QStringLiteral("file")});
    parser.addOption({QStringLiteral("vector"), QStringLiteral("the waveform player instead of AM")});
    parser.process(app);
    const bool vector = parser.isSet(QStringLiteral("vector"));
    p9ksim::SimServer sim;
    if (!sim.Start(0)) {
        std::fprintf(stderr, "the simulator does not start\n");
        return 1;
    }
    Torvel::PromptScript prompts; // every question answered unattended
    TMain m(
        {QStringLiteral("Kest.dat"), QStringLiteral("-a"), QStringLiteral("127.0.0.1:%1").arg(sim.Port())});
    m.resize(1280, 860);
    m.show();
    m.FirstActivateTimerTimer();
    if (!m.FConnected) {
        std::fprintf(stderr, "not connected\n");
        return 1;
    }
    m.PMModeCB->MenuItemSelect(1);
    if (vector) {
        m.SGSourceCB->MenuItemSelect(1);
    } else {
        m.AnalogModTypeCB->MenuItemSelect(0);
        m.AnalogModEnaCB->SetChecked(true);
        m.AnalogModEnaBClick();
    }
    m.ControlPS->SetItemIndex(vector ? 7 : 5);
    const QString file = parser.value(QStringLiteral("screenshot"));
    if (file.isEmpty())
        return app.exec();
    QTimer::singleShot(500, &app, [&] {
        m.grab().save(file);
        app.quit();
    });
    return app.exec();
}
