// The control program's start: the running-program mark, the translation
// domains, the application object, the main window and the message loop.
//   Kest.dat [-a host[:port]] [--quit-after MS] [--screenshot FILE]
// --quit-after and --screenshot serve tests: leave the loop after MS, or
// write a picture of the main window once it is shown and leave.
#include "app/LargePageHeap.h"
#include "app/QuitSignals.h"
#include "app/StartOptions.h"
#include "core/NamedMutex.h"
#include "core/KelApplication.h"
#include "core/Translate.h"
#include "device/BackgroundOpen.h"
#include "main/Main.h"
#include "paths/Paths.h"

#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

QString ScreenshotFile(const QStringList& args) {
    for (int i = 1; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--screenshot"))
            return args[i + 1];
    return QString();
}

int Run(int& argc, char** argv) {
    // Marks the running program for the user; a second one is not refused.
    CNamedMutex running(QStringLiteral("Global\\TorvelKest"));
    Torvel::BindTextDomain("Kest");
    Torvel::BindTextDomain("KelComp");
    Torvel::UseLanguage("ru");
    // The application object outlives the start-up below: a failure there is
    // shown in its exception box before the program ends.
    KelApplication app(argc, argv);
    try {
        // Without Qt's own catalogue only the texts Qt draws itself (in the
        // file dialogs) stay in its English: the program works on as is.
        (void)Torvel::InstallQtTranslation();
        QStringList args = app.arguments();
        // A trailing "-a" names no address: it is ignored and the dialog decides.
        if (args.size() > 1 && args.last() == QLatin1String("-a"))
            args.removeLast();
        const SStartOptions opt = ParseStartOptions(args);
        if (!opt.Error.isEmpty()) {
            std::fprintf(stderr, "Kest: %s\n", qPrintable(opt.Error));
            return 2;
        }
        AvoidIrregularSettingsFile();
        TMain Main(args);
        // The program's other forms belong to the main window, which builds
        // them with their handlers.
        Main.show();
        const CQuitSignals quitSignals(&Main);
        const QString screenshot = ScreenshotFile(args);
        if (!screenshot.isEmpty()) {
            QTimer::singleShot(opt.QuitAfterMs >= 0 ? opt.QuitAfterMs : 500, &Main, [&] {
                const bool ok = Main.grab().save(screenshot, "PNG");
                if (!ok)
                    std::fprintf(stderr, "Kest: cannot write %s\n", qPrintable(screenshot));
                app.exit(ok ? 0 : 1);
            });
        } else if (opt.QuitAfterMs >= 0) {
            QTimer::singleShot(opt.QuitAfterMs, &app, &QApplication::quit);
        }
        return app.exec();
    } catch (...) {
        // Said as every other unexpected failure is: a declined question
        // silently, a standard exception by its text, any other as unknown.
        Torvel::HandleCurrentException();
    }
    // The program did not start.
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    HeapInLargePages();
    const int code = Run(argc, argv);
    // An instrument open given up (its host dropping the handshake) may
    // hold its thread for the rest of its time-out: with the windows closed
    // and every file written, the program ends now rather than wait for it
    // in the library's teardown. The connection it may still bring dies
    // with the process, unused.
    if (CBackgroundOpen::GivenUpStillRunning()) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
