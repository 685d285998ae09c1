#include "core/NamedMutex.h"
#include "core/KelApplication.h"
#include "core/Translate.h"
#include "splash/SplashForm.h"

#include <QStringList>
#include <memory>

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
