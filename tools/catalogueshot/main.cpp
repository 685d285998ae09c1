// The catalogue page of the main window connected to an in-process simulated
// generator: three waveform files and a saved sequence of them, then changed
// (a member unticked, so its caption carries "*") with the replay-count
// editor open over the first member's count.
//   catalogue_shot [--light] [--screenshot FILE]
#include "ShotWindow.h"
#include "controls/KelListView.h"
#include "PromptScript.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <cstdio>

int main(int argc, char** argv) {
    CShotHome home;
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("screenshot"), QStringLiteral("PNG to write"), QStringLiteral("file")});
    parser.addOption({QStringLiteral("light"), QStringLiteral("switch to the light theme first")});
    parser.process(app);
    Torvel::PromptScript prompts; // every question answered unattended
    CShotWindow window;
    if (!window.Open())
        return 1;
    TMain& m = window.Main();
    if (parser.isSet(QStringLiteral("light")))
        m.LightThemeMI->trigger();
    const QDir files(home.Path());
    const struct {
        const char* name;
        const char* text;
    } waves[] = {
        {"tone.wv", "{TYPE: SMU-WV}{CLOCK: 100 MHz}{WAVEFORM-9:#abcdefgh}"},
        {"chirp.wv", "{TYPE: SMU-WV}{CLOCK: 50 MHz}{WAVEFORM-17:#abcdefghabcdefgh}"},
        {"pulse.wv", "{TYPE: SMU-WV}{CLOCK: 10 MHz}{WAVEFORM-5:#abcd}"},
    };
    QStringList paths;
    for (const auto& w : waves) {
        QFile f(files.filePath(QLatin1String(w.name)));
        if (!f.open(QIODevice::WriteOnly) || f.write(w.text) < 0)
            return 1;
        f.close();
        paths << f.fileName();
        m.AddFileToCatalogue(f.fileName(), false);
    }
    m.PageControl->setTabVisible(m.PageControl->indexOf(m.FileListSheet), true);
    m.PageControl->setCurrentWidget(m.FileListSheet);
    prompts.ReplyFile(files.filePath(QStringLiteral("demo.seq")));
    m.AddSeqToCatAction->trigger();
    if (!m.ShownSequence()) {
        std::fprintf(stderr, "no sequence\n");
        return 1;
    }
    for (const QString& p : paths)
        m.AddFileToSequence(p, -1);
    m.AddFileToSequence(paths[0], -1);
    m.SaveSeqAction->trigger();
    m.SeqLV->SetChecked(2, false); // the operator's change: "*" in the caption
    m.SeqLV->SetItemIndex(0);
    m.SeqLVDblClick();
    const QString shot = parser.value(QStringLiteral("screenshot"));
    if (shot.isEmpty())
        return app.exec();
    QApplication::processEvents();
    m.grab().save(shot);
    return 0;
}
