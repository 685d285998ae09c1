#include "app/LauncherMain.h"

#include "core/KelApplication.h"
#include "core/NamedMutex.h"
#include "core/Translate.h"

#include <QStringList>
#include <memory>

int RunLauncher(int argc, char** argv, SSplashIntervals intervals) {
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
    std::unique_ptr<TSplashForm> form;
    try {
        form = std::make_unique<TSplashForm>(Torvel::ExecutableDir(), commandLine, intervals);
        QObject::connect(form.get(), &TSplashForm::Terminated, &app, [] { QCoreApplication::exit(0); });
        form->show();
        form->activateWindow();
        app.exec();
    } catch (...) {
        Torvel::HandleCurrentException();
    }
    return 0;
}
