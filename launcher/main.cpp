#include "core/Translate.h"

#include <QApplication>
#include <QDir>
#include <QProcess>

// Starts "Kest.dat" from its own folder with its own arguments.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Torvel::BindTextDomain("LauncherTrans");
    Torvel::UseLanguage("ru");
    QStringList args = app.arguments();
    args.removeFirst();
    const QString kest = Torvel::ExecutableDir() + "/Kest.dat";
    if (!QProcess::startDetached(kest, args, Torvel::ExecutableDir()))
        return 1;
    return 0;
}
