// Pictures of the program's file dialogs as the prompt hook shows them, in
// the details view of a folder of sample files, in both themes.
//   file_dialog_shots <folder>
#include "core/PromptHook.h"
#include "core/Translate.h"
#include "theme/KelStyleManager.h"
#include "theme/KelStylers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <cstdio>

namespace {

QString gShotFolder;

// Writes a file of `size` bytes into the folder.
void Sample(const QString& folder, const QString& name, qsizetype size) {
    QFile f(folder + QLatin1Char('/') + name);
    if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(size, 'x')) != size)
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
}

// Waits for the event loop a few turns, up to `ms` for the condition.
template <class Condition> bool WaitFor(Condition ready, int ms) {
    for (int waited = 0; waited < ms; waited += 10) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (ready())
            return true;
    }
    return false;
}

// Shows the dialog the hook makes for the request, in the details view,
// and writes its picture once the folder is listed.
void Shoot(Torvel::PromptRequest request, const QString& name) {
    QTimer::singleShot(0, [name] {
        QFileDialog* dialog = nullptr;
        WaitFor(
            [&] {
                dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                return dialog && dialog->isVisible();
            },
            5000);
        if (!dialog) {
            std::fprintf(stderr, "no dialog for %s\n", qPrintable(name));
            return;
        }
        if (auto* details = dialog->findChild<QToolButton*>(QStringLiteral("detailModeButton")))
            details->click();
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        WaitFor([&] { return view && view->model()->rowCount(view->rootIndex()) >= 2; }, 5000);
        WaitFor([] { return false; }, 300);
        const QString file = gShotFolder + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!dialog->grab().save(file))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        dialog->reject();
    });
    (void)Torvel::DefaultPromptHandler(request);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: file_dialog_shots <folder>\n");
        return 2;
    }
    gShotFolder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(gShotFolder);
    Torvel::UseLanguage("ru");
    if (!Torvel::InstallQtTranslation())
        std::fprintf(stderr, "Qt's own catalogue is missing: the dialogs speak English\n");
    QTemporaryDir files;
    QDir(files.path()).mkdir(QStringLiteral("Профили"));
    Sample(files.path(), QStringLiteral("a.wv"), 300000);
    Sample(files.path(), QStringLiteral("b.bin"), 32);
    Sample(files.path(), QStringLiteral("default.p9p"), 4100);
    Sample(files.path(),
           QStringLiteral("Импульсная модуляция с длинным описанием режима и даты записи 2026-12-17.seq"),
           1200000);

    // The dialogs open as they do the first time, not with the view and
    // columns Qt kept from the last one among the user's settings.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    TKelAppStyler styler;
    SetStyleManager(&styler);
    for (const auto& [theme, themeName] : {std::pair{ktDark, "dark"}, std::pair{ktLight, "light"}}) {
        if (QString why; SetKelTheme(theme, &why) != 0)
            std::fprintf(stderr, "the theme was not switched: %s\n", qPrintable(why));
        UpdateStyleManagerTheme();
        const struct {
            Torvel::PromptKind kind;
            const char* name;
            const char* caption;
            const char* filter;
        } kinds[] = {{Torvel::PromptKind::OpenFile, "open", "Открыть список профилей",
                      "Все файлы (*);;Список профилей (*.p9p)"},
                     {Torvel::PromptKind::SaveFile, "save", "Сохранить список профилей",
                      "Все файлы (*);;Список профилей (*.p9p)"},
                     {Torvel::PromptKind::Folder, "folder", "Выбор директории для сохранения", ""}};
        for (const auto& k : kinds) {
            Torvel::PromptRequest r;
            r.kind = k.kind;
            r.caption = QString::fromUtf8(k.caption);
            r.filter = QString::fromUtf8(k.filter);
            r.directory = files.path();
            Shoot(r, QLatin1String(k.name) + QLatin1Char('-') + QLatin1String(themeName));
        }
    }
    return 0;
}
