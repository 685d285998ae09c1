#include "core/NamedMutex.h"
#include "core/KelApplication.h"
#include "core/Translate.h"
#include "splash/SplashForm.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <memory>

namespace {

// The launcher's own tests run it with the splash's two intervals shortened:
// "<start>,<end>" in milliseconds (each 1 to 60000) in P9K_LAUNCHER_DELAYS_MS.
// Anything else keeps the intervals as they are.
void TakeShortenedIntervals() {
    const QList<QByteArray> parts = qgetenv("P9K_LAUNCHER_DELAYS_MS").split(',');
    if (parts.size() != 2)
        return;
    bool loadOk = false, exitOk = false;
    const int load = parts[0].toInt(&loadOk);
    const int exit = parts[1].toInt(&exitOk);
    if (!loadOk || !exitOk || load < 1 || load > 60000 || exit < 1 || exit > 60000)
        return;
    TSplashForm::LoadDelayMs = load;
    TSplashForm::ExitDelayMs = exit;
}

} // namespace

// The program the operator starts: the splash window, which starts the
// control program beside it with these arguments and ends.
int main(int argc, char** argv) {
    // Marks the running launcher; a second one is not refused.
    CNamedMutex running(QStringLiteral("Global\\TorvelKestLauncher"));
    // The command line as given: the application object removes the
    // toolkit's own options from argv, yet the program is to get them all.
    QStringList commandLine;
    for (int i = 0; i < argc; ++i)
        commandLine << QString::fromLocal8Bit(argv[i]);
    Torvel::BindTextDomain("LauncherTrans");
    Torvel::UseLanguage("ru");
    KelApplication app(argc, argv);
    TakeShortenedIntervals();
    std::unique_ptr<TSplashForm> form;
    try {
        form = std::make_unique<TSplashForm>(Torvel::ExecutableDir(), commandLine);
        QObject::connect(form.get(), &TSplashForm::Terminated, &app, [] { QCoreApplication::exit(0); });
        form->show();
        form->activateWindow();
        app.exec();
    } catch (...) {
        Torvel::HandleCurrentException();
    }
    return 0;
}
