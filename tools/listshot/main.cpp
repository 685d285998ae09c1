// The list page of the main window connected to an in-process simulated
// generator: a range, a fixed and an unticked segment and one asking for more
// points than the generator takes (the count shows red). With --dialog fixed
// or --dialog range, the segment dialog with such a segment instead.
//   list_shot [--dialog fixed|range] [--light] [--screenshot FILE]
#include "ShotWindow.h"
#include "core/PromptHook.h"
#include "main/ListEditorForm.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTabWidget>

int main(int argc, char** argv) {
    CShotHome home;
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("screenshot"), QStringLiteral("PNG to write"), QStringLiteral("file")});
    parser.addOption({QStringLiteral("dialog"), QStringLiteral("the segment dialog: fixed or range"),
                      QStringLiteral("kind")});
    parser.addOption({QStringLiteral("light"), QStringLiteral("switch to the light theme first")});
    parser.process(app);
    const QString shot = parser.value(QStringLiteral("screenshot"));
    CShotWindow window;
    if (!window.Open())
        return 1;
    TMain& m = window.Main();
    SListPoint range; // 10 MHz to 20 GHz, 501 points
    range.StopPow = -10;
    SListPoint fixed;
    fixed.StartFreq = fixed.StopFreq = 1.5e9;
    fixed.StartPow = fixed.StopPow = -12.5;
    fixed.Points = 20;
    SListPoint unticked = range;
    unticked.StartFreq = 25e6;
    unticked.StopFreq = 30e6;
    unticked.Points = 7;
    unticked.Used = 0;
    SListPoint many = range;
    many.StartFreq = 1e9;
    many.StopFreq = 2e9;
    many.Points = 3000;
    if (parser.isSet(QStringLiteral("light")))
        m.LightThemeMI->trigger();
    m.FListSegments = {range, fixed, unticked, many};
    m.RefillListView();
    m.UpdateListPointsLabel();
    m.PageControl->setCurrentWidget(m.PointListSheet);
    const QString dialog = parser.value(QStringLiteral("dialog"));
    QWidget* target = &m;
    if (!dialog.isEmpty()) {
        Torvel::SetPromptHandler([&shot](const Torvel::PromptRequest& r) {
            r.dialog->show();
            QApplication::processEvents();
            if (!shot.isEmpty())
                r.dialog->grab().save(shot);
            Torvel::PromptReply reply;
            reply.result = 0;
            return reply;
        });
        SListPoint s = dialog == QLatin1String("fixed") ? fixed : range;
        m.TheListEditorForm()->Execute(s);
        Torvel::SetPromptHandler({});
        return 0;
    }
    if (shot.isEmpty())
        return app.exec();
    QApplication::processEvents();
    target->grab().save(shot);
    return 0;
}
