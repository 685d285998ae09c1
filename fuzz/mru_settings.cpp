// Any text as the recent-files list's settings group: reading it keeps at
// most nine entries shown, names only files that exist and ends at once
// whatever "Size" says.
#include "FuzzTempFolder.h"
#include "menus/KelMRUList.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <cstdint>
#include <cstdlib>

namespace {

// The settings live in the harness's own folder, removed at exit; the files
// the inputs may name are @/files/a.txt, b.txt and c.txt, where an "@" of
// the input stands for that folder.
struct MruHarness {
    int argc = 1;
    char arg0[8] = "fuzz";
    char* argv[2] = {arg0, nullptr};
    QApplication* app;
    QString root = QString::fromStdString(p9kfuzz::TempFolder());
    QMenu* menu;
    QAction* bound;
    MruHarness() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QApplication(argc, argv);
        QDir().mkpath(root + QStringLiteral("/files"));
        QDir().mkpath(root + QStringLiteral("/settings/Torvel"));
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            QFile f(root + QStringLiteral("/files/") + QLatin1String(name));
            if (f.open(QIODevice::WriteOnly))
                f.write("x");
        }
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root + QStringLiteral("/settings"));
        menu = new QMenu;
        menu->addAction(QStringLiteral("Открыть"));
        bound = menu->addAction(QString());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MruHarness h;
    // The entries the last input's list replaced went to deleteLater; with
    // no event loop to end them they would pile up in the menu's children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    {
        QFile ini(h.root + QStringLiteral("/settings/Torvel/Kest.ini"));
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        ini.write("[Recent]\n");
        ini.write(
            QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).replace('@', h.root.toUtf8()));
    }
    TKelMRUList list(nullptr, QStringLiteral("Software\\Torvel\\Kest\\Recent"));
    list.BoundMenuItem(h.bound);
    list.SetKey(QStringLiteral("Files"));
    int entries = 0;
    for (QAction* a : h.menu->actions())
        entries += a->data().toInt() == TKelMRUListItem::kTag ? 1 : 0;
    if (list.Count() > 9 || entries != list.Count())
        std::abort();
    for (const QString& name : list.Names())
        if (!QFileInfo(name).isFile())
            std::abort();
    list.Add(h.root + QStringLiteral("/files/a.txt"));
    if (list.Count() > 9 || list.GetItem(0) != h.root + QStringLiteral("/files/a.txt"))
        std::abort();
    return 0;
}
