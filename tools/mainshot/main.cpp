// The main window connected to an in-process simulated generator, with the
// periodic pulse and amplitude modulation (or, with --vector, the waveform
// player, which excludes analog modulation) switched on through their
// handlers, the matching side panel open.
// --panel N opens side container N instead, --light or --dark takes that
// theme, --height H resizes the window, --end scrolls the open container
// to its end with its lower scroll button.
//   main_shot [--vector] [--panel N] [--light|--dark] [--height H] [--end] [--screenshot FILE]
#include "ShotWindow.h"
#include "buttons/KelCheckBox.h"
#include "controls/KelComboBox.h"
#include "PromptScript.h"
#include "panels/KelControlContainer.h"
#include "panels/KelControlPanel.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

int main(int argc, char** argv) {
    CShotHome home;
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("screenshot"), QStringLiteral("PNG to write"), QStringLiteral("file")});
    parser.addOption({QStringLiteral("vector"), QStringLiteral("the waveform player instead of AM")});
    parser.addOption(
        {QStringLiteral("panel"), QStringLiteral("side container to open"), QStringLiteral("index")});
    parser.addOption({QStringLiteral("light"), QStringLiteral("the light theme")});
    parser.addOption({QStringLiteral("dark"), QStringLiteral("the dark theme")});
    parser.addOption({QStringLiteral("height"), QStringLiteral("window height"), QStringLiteral("pixels")});
    parser.addOption({QStringLiteral("end"), QStringLiteral("the open container scrolled to its end")});
    parser.process(app);
    const bool vector = parser.isSet(QStringLiteral("vector"));
    Torvel::PromptScript prompts; // every question answered unattended
    CShotWindow window;
    if (!window.Open())
        return 1;
    TMain& m = window.Main();
    m.PMModeCB->MenuItemSelect(1);
    if (vector) {
        m.SGSourceCB->MenuItemSelect(1);
    } else {
        m.AnalogModTypeCB->MenuItemSelect(0);
        m.AnalogModEnaCB->SetChecked(true);
        m.AnalogModEnaBClick();
    }
    if (parser.isSet(QStringLiteral("light")))
        m.LightThemeMIClick();
    if (parser.isSet(QStringLiteral("dark")))
        m.DarkThemeMIClick();
    if (parser.isSet(QStringLiteral("height")))
        m.resize(m.width(), parser.value(QStringLiteral("height")).toInt());
    m.ControlPS->SetItemIndex(parser.isSet(QStringLiteral("panel"))
                                  ? parser.value(QStringLiteral("panel")).toInt()
                              : vector ? 7
                                       : 5);
    const auto scrollToEnd = [&] {
        if (!parser.isSet(QStringLiteral("end")))
            return;
        TScrollButton::StepDelayMs = 0;
        TKelControlContainer* c = m.ControlPS->GetContainer(m.ControlPS->ItemIndex());
        for (int i = 0; c && i < 30 && c->DownButton()->isVisible(); ++i)
            c->OnScrollButtonClick(c->DownButton());
    };
    const QString file = parser.value(QStringLiteral("screenshot"));
    if (file.isEmpty()) {
        QTimer::singleShot(500, &app, scrollToEnd);
        return app.exec();
    }
    QTimer::singleShot(500, &app, [&] {
        scrollToEnd();
        m.grab().save(file);
        app.quit();
    });
    return app.exec();
}
