// The outside signal-analysis application: starting it with its
// configuration file, watching the data folder while it runs, and carrying
// the files it saves, renames and deletes there into the catalogue.
#include "main/Main.h"

#include "paths/Paths.h"
#include "controls/KelListView.h"
#include "core/KelMessageBox.h"
#include "core/AtomicFile.h"
#include "core/Translate.h"
#include "text/FormatString.h"
#include "entry/KelNumEdit.h"
#include "waveforms/FileMonitor.h"
#include "waveforms/SignalApp.h"
#include "waveforms/WaveFileHint.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <cerrno>
#include <set>
#include <utility>

namespace {

// How often the catalogue looks for a data folder that went while the
// application runs.
constexpr int kFolderReturnPollMs = 250;

} // namespace

void TMain::SGOpenOndrixBClick() {
    EndSignalAppWatch();
    const QString folder = FindSignalAppFolder();
    if (folder.isEmpty()) {
        KelMessageBox(this,
                      _("Не найдена программа Ondrel. Выполните установку и перезапустите программу Kest"),
                      _("Ошибка"), MB_OK | MB_ICONERROR);
        return;
    }
    const QString program = QDir(folder).filePath(QLatin1String(kSignalAppProgram));
    if (!QFileInfo(program).isFile())
        return;
    const QString dataFolder = FSettings.DataDirectory.isEmpty() ? GetVQDir(edData) : FSettings.DataDirectory;
    const QByteArray config =
        BuildSignalAppConfig(dataFolder, FCatalogue.FreeSamples(FDeviceMemory), SGDiscFreqE->MinValue(),
                             SGDiscFreqE->MaxValue(), SGDiscFreqE->GetIncrement());
    if (config.isEmpty()) {
        KelMessageBox(this,
                      _("Имя папки для сохранения файлов содержит кавычки или перевод строки. Выберите "
                        "другую папку в настройках."),
                      _("Редактор форм сигналов"), MB_OK | MB_ICONERROR);
        return;
    }
    // A folder that does not exist yet is made now, as the program makes its
    // own: the watch needs it, and the application saves into it.
    QDir().mkpath(dataFolder);
    const QString configPath = WriteTempFile(config, QStringLiteral("dq_"));
    const auto cannotOpen = [this] {
        KelMessageBox(this, _("Не удалось открыть Ondrel"), _("Редактор форм сигналов"),
                      MB_OK | MB_ICONERROR);
    };
    if (configPath.isEmpty()) {
        cannotOpen();
        return;
    }
    // The program and its arguments travel apart: no shell ever reads them.
    qint64 pid = 0;
    if (!QProcess::startDetached(program, {QStringLiteral("-c"), configPath}, QDir::currentPath(), &pid)) {
        QFile::remove(configPath);
        cannotOpen();
        return;
    }
    // The configuration file goes once the application has ended, whether
    // or not the catalogue still watches it.
    new CProcessEndWatch(
        pid, [configPath] { QFile::remove(configPath); }, this);

    // The application is watched before its folder: a folder that cannot be
    // followed yet is looked for while the application runs.
    OpenOndrixAction->setEnabled(false);
    FAppWatch = new CProcessEndWatch(
        pid, [this] { EndSignalAppWatch(); }, this);
    StartFolderWatch(dataFolder);
}

void TMain::StartFolderWatch(const QString& folder) {
    if (FFolderMonitor)
        return;
    FWatchedFolder = folder;
    FFolderChangesLostTold = false;
    // Without the folder (it could not be made, or may not be read) the
    // application runs, and the catalogue does not follow it: the operator is
    // told so and why, and the catalogue looks for it as for one that went.
    if (const int err = WatchFolder(folder); err != 0)
        FollowFolderAgain(err);
}

int TMain::WatchFolder(const QString& folder) {
    FFolderMonitor = new CWaveFormFileMonitor;
    const unsigned watch = ++FFolderWatchNumber;
    FFolderMonitor->SetOnChange([this](const QString& directory, std::vector<FileNotifyParam>& list) {
        // The worker never waits for the window: the batch travels as a copy.
        QMetaObject::invokeMethod(
            this, [this, directory, batch = list] { OnWaveFormFolderChange(directory, batch); },
            Qt::QueuedConnection);
    });
    // Failures travel the same way, after the changes that came before them.
    FFolderMonitor->SetOnError([this, watch](int flag, unsigned errorCode) {
        QMetaObject::invokeMethod(
            this, [this, watch, flag, errorCode] { OnWaveFormFolderError(watch, flag, errorCode); },
            Qt::QueuedConnection);
    });
    if (FFolderMonitor->Start(folder, fnFileName | fnSize, false) == 0)
        return 0;
    const int err = FFolderMonitor->StartError();
    delete FFolderMonitor;
    FFolderMonitor = nullptr;
    return err != 0 ? err : ENOENT;
}

void TMain::SayFolderNotWatched(const QString& folder, int err, bool untilBack) {
    const QString native = QDir::toNativeSeparators(folder);
    QString text = FormatString(_("Каталог сигналов не будет следить за папкой \"%0\"."), native) +
                   QLatin1Char('\n') + Torvel::FileFailureText(err, native);
    if (untilBack)
        text += QLatin1Char('\n') + _("Когда папка появится снова, каталог снова будет следить за ней.");
    KelMessageBox(this, text, _("Ошибка"), MB_OK | MB_ICONWARNING);
}

void TMain::OnWaveFormFolderError(unsigned watch, int flag, unsigned errorCode) {
    // A failure of a watch that has ended meanwhile is not this watch's.
    if (!FFolderMonitor || watch != FFolderWatchNumber)
        return;
    if (flag == 1 && FFolderMonitor->Ended()) {
        // The folder itself went, moved away or became unreadable, and
        // nothing more can come from it. The application may make it again,
        // or its rights may come back: until it ends, the catalogue looks for
        // the folder and follows it once it can. The reason told is the one
        // the folder of that name has now (a file in its place is no folder).
        delete FFolderMonitor;
        FFolderMonitor = nullptr;
        FollowFolderAgain(WatchFolder(FWatchedFolder));
        return;
    }
    // Changes the system dropped, or a read that failed (the worker reads
    // again): the catalogue may have missed files, and looks at the folder
    // once. Told once while the application runs, since a flood of changes
    // or a failing read would repeat it.
    QueueFolderRescan(FFolderMonitor->Directory(), frNewAndGone);
    if (std::exchange(FFolderChangesLostTold, true))
        return;
    const QString native = QDir::toNativeSeparators(FWatchedFolder);
    const QString why = errorCode == EOVERFLOW ? _("Изменений было больше, чем система успела передать")
                                               : Torvel::FileFailureReason(int(errorCode), native);
    KelMessageBox(this,
                  FormatString(_("Каталог сигналов мог пропустить изменения в папке \"%0\"."), native) +
                      QLatin1Char('\n') + why,
                  _("Ошибка"), MB_OK | MB_ICONWARNING);
}

void TMain::FollowFolderAgain(int err) {
    if (err == 0) {
        // Back already (a folder of its name made at once, or its rights
        // given back): nothing to tell, but nothing was followed meanwhile.
        QueueFolderRescan(FFolderMonitor->Directory(), frEveryFile);
        return;
    }
    if (FAppWatch) {
        if (!FFolderReturnTimer) {
            FFolderReturnTimer = new QTimer(this);
            FFolderReturnTimer->setInterval(kFolderReturnPollMs);
            connect(FFolderReturnTimer, &QTimer::timeout, this, [this] { FollowReturnedFolder(); });
        }
        FFolderReturnTimer->start();
    }
    SayFolderNotWatched(FWatchedFolder, err, FAppWatch != nullptr);
}

void TMain::FollowReturnedFolder() {
    if (FFolderMonitor || !FAppWatch) {
        FFolderReturnTimer->stop();
        return;
    }
    if (!QFileInfo(FWatchedFolder).isDir() || WatchFolder(FWatchedFolder) != 0)
        return;
    FFolderReturnTimer->stop();
    // Every file of the folder may have come or changed while it was not
    // followed: they join the catalogue as the watch's own would.
    QueueFolderRescan(FFolderMonitor->Directory(), frEveryFile);
}

void TMain::QueueFolderRescan(const QString& directory, EFolderRescan rescan) {
    // It waits behind the changes told before it, as they wait for an upload.
    FPendingFolderChanges.push_back({directory, {}, rescan});
    ApplyPendingFolderChanges();
}

void TMain::RescanFolder(const QString& directory, EFolderRescan rescan) {
    // A folder that cannot be listed now says nothing of its files: the
    // watch's end tells it.
    QStringList names;
    if (!FFolderMonitor || FFolderMonitor->Directory() != directory || !ListFolderFiles(directory, names))
        return;
    const std::set<QString> present(names.begin(), names.end());
    std::vector<FileNotifyParam> changes;
    for (const SWaveFormFile& entry : FCatalogue.Entries) {
        if (entry.Type == wftSeq || !entry.Path.startsWith(directory))
            continue;
        const QString name = entry.Path.mid(directory.size());
        if (!name.contains(QLatin1Char('/')) && present.count(name) == 0)
            changes.push_back({2, name});
    }
    for (const QString& name : names) {
        const int index = FCatalogue.IndexOfPath(directory + name);
        if (rescan == frEveryFile || index < 0 || FCatalogue[size_t(index)].Type == 0)
            changes.push_back({1, name});
    }
    if (!changes.empty())
        ApplyFolderBatch(directory, changes);
}

void TMain::EndSignalAppWatch() {
    if (FAppWatch) {
        // It may be the watch telling its own end.
        FAppWatch->deleteLater();
        FAppWatch = nullptr;
        OpenOndrixAction->setEnabled(true);
    }
    if (FFolderReturnTimer)
        FFolderReturnTimer->stop();
    delete FFolderMonitor;
    FFolderMonitor = nullptr;
}

void TMain::OnWaveFormFolderChange(const QString& directory, const std::vector<FileNotifyParam>& list) {
    FPendingFolderChanges.push_back({directory, list, frNone});
    ApplyPendingFolderChanges();
}

void TMain::ApplyPendingFolderChanges() {
    // An upload walks the catalogue meanwhile: the changes wait for its end,
    // then apply in the order they came.
    if (FApplyingFolderChanges)
        return;
    FApplyingFolderChanges = true;
    while (!FUploading && !FPendingFolderChanges.empty()) {
        const SFolderChanges batch = std::move(FPendingFolderChanges.front());
        FPendingFolderChanges.erase(FPendingFolderChanges.begin());
        if (batch.Rescan != frNone)
            RescanFolder(batch.Directory, batch.Rescan);
        else
            ApplyFolderBatch(batch.Directory, batch.List);
    }
    FApplyingFolderChanges = false;
}

void TMain::ApplyFolderBatch(const QString& directory, const std::vector<FileNotifyParam>& list) {
    // A file written in many pieces is read once per batch.
    std::set<QString> modified;
    for (const FileNotifyParam& change : list) {
        const QString path = directory + change.FileName;
        if (change.Action != 3)
            modified.erase(path);
        const int index = FCatalogue.IndexOfPath(path);
        switch (change.Action) {
        case 1:
            // A catalogue as full as the profile list keeps takes no new file.
            if (index < 0 && !CatalogueTakes(1, QString(), true))
                break;
            if (index < 0) {
                // Not read yet: no row and no upload until its content is read.
                SWaveFormFile entry;
                entry.Name = change.FileName;
                entry.Path = path;
                entry.Type = 0;
                entry.Id = FCatalogue.NextEntryId++;
                FCatalogue.Entries.push_back(entry);
            }
            AddFileToCatalogue(path, true);
            break;
        case 5: {
            if (FRenamedFileName.isEmpty())
                break;
            const int from = FCatalogue.IndexOfPath(FRenamedFileName);
            if (from < 0)
                break;
            SWaveFormFile& entry = FCatalogue[size_t(from)];
            if (entry.Loaded) {
                // A refusal is told by its box. The entry under its new name
                // is not in the memory either way; an old name left there
                // stays until the memory is next erased.
                (void)DeleteFileFromDevice(entry);
                entry.Loaded = entry.Reserved = false;
            }
            entry.Path = path;
            entry.Name = QFileInfo(path).fileName();
            if (entry.Type != 0)
                MakeWaveFormFileHint(entry);
            FRenamedFileName.clear();
            bool shown = false;
            for (int row = 0; row < CatLV->ItemCount(); ++row)
                if (FindCatalogueEntry(row) == from) {
                    FillCatalogueRow(row, entry, CatLV->ImageIndex(row));
                    shown = true;
                }
            FCatalogueDirty = true;
            // A file saved under a temporary name and then given its own
            // (as many programs save) had no row under the temporary one:
            // it is read under the name it now has.
            if (!shown)
                AddFileToCatalogue(path, true);
            break;
        }
        case 4:
            if (index >= 0)
                FRenamedFileName = path;
            break;
        case 3:
            if (index < 0 || !modified.insert(path).second)
                break;
            if (FCatalogue[size_t(index)].Loaded) {
                // A refusal is told by its box; the next upload stores the
                // changed file under the same name, in place of the old one.
                (void)DeleteFileFromDevice(FCatalogue[size_t(index)]);
                FCatalogue[size_t(index)].Loaded = FCatalogue[size_t(index)].Reserved = false;
            }
            AddFileToCatalogue(path, true);
            break;
        case 2:
            if (index < 0)
                break;
            if (FCatalogue[size_t(index)].Type == 0) {
                FCatalogue.Entries.erase(FCatalogue.Entries.begin() + index);
                break;
            }
            {
                const int id = FCatalogue[size_t(index)].Id;
                int deletedRow = -1;
                for (int row = 0; row < CatLV->ItemCount(); ++row)
                    if (CatLV->GroupId(row) == id)
                        deletedRow = row;
                const int selected = CatLV->ItemIndex();
                RemoveCatalogueEntries({id});
                FCatalogueDirty = true;
                ShowCatalogueTitle(true);
                int select = selected;
                if (selected >= 0 && deletedRow >= 0 && deletedRow < selected)
                    --select;
                if (select >= 0 && select < CatLV->ItemCount())
                    CatLV->SetItemIndex(select);
                else
                    CatLVSelectItem(nullptr, false);
            }
            break;
        default:
            break;
        }
    }
}
